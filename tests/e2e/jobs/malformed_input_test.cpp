// Bad input gets a safe answer from the real agent, never a crash: broken
// job description files, hand-off values and delivery settings; and many
// jobs leave no handles behind.
#include "job_fixture.h"

namespace {

class MalformedInputTest : public JobTest {
protected:
    std::wstring StartCommandLineAgent(const std::wstring& name,
                                       std::initializer_list<const wchar_t*> programs = {
                                           L"CustomRoutine.exe", L"progress.exe", L"orstdisp.exe"})
    {
        std::wstring folder = MakeJobFolder(name, programs);
        UseCommandLine(folder + L"\\client.exe");
        SetMainDword(L"Log", 1);
        SetMainDword(L"Message Mode", 1);
        Start(folder);
        return folder;
    }
};

std::wstring JobInfoLine(int jobId)
{
    return L"Print job info successfully retrieved. JobID=" + std::to_wstring(jobId);
}

TEST_F(MalformedInputTest, BrokenJobDescriptionFilesAreHandedOnAsTheyAre)
{
    std::wstring folder = StartCommandLineAgent(L"bad-job-files");
    NotificationListener listener;
    const char garbage[] = "\x00\x01\xFE\xFF[[[=\r\n\xC3\x28\x00JobID=\xFF\xFE";
    struct Case {
        const char* what;
        std::string bytes;
        int loggedJobId;
    } cases[] = {
        {"empty", "", 0},
        {"binary garbage", std::string(garbage, sizeof(garbage) - 1), 0},
        {"JobID not a number", "[Document]\r\nJobID=twelve\r\n", 0},
        {"JobID negative", "[Document]\r\nJobID=-12\r\n", -12},
        {"PreprocessingResult of 300 characters",
         "[Document]\r\nJobID=31\r\nPreprocessingResult=Cancel" + std::string(294, 'x') + "\r\n", 31},
        {"Count negative", "[Document]\r\nJobID=32\r\n[EMF]\r\nCount=-5\r\n", 32},
        {"Count at the limit", "[Document]\r\nJobID=33\r\n[EMF]\r\nCount=10000\r\nFile0=C:\\none.emf\r\n", 33},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::wstring jobPath = folder + L"\\bad" + std::to_wstring(n++) + L".ini";
        WriteFileBytes(jobPath, c.bytes);
        ASSERT_TRUE(HandOff(L"root", jobPath, PersonalEventName()));
        // What the agent logged and reported tells a slow machine from a lost job.
        ASSERT_TRUE(WaitForClient(folder, jobPath))
            << AnsiText(ReadLogText()) << listener.Received().size() << " reports broadcast";
        EXPECT_TRUE(WaitForLog(JobInfoLine(c.loggedJobId)));
        EXPECT_TRUE(StandInRecordsOf(folder, L"orstdisp.exe", L"finished", &jobPath).size() == 1);
        EXPECT_FALSE(MainValueExists(L"root"));
    }
    EXPECT_TRUE(IsRunning(agents_.back()));
    EXPECT_TRUE(listener.Received().empty());
}

// A failed clipboard delivery deletes the listed EMF files: a negative Count
// deletes none, one at the limit reads only the entries there are, and a
// longer one is refused before anything runs, deleting nothing.
TEST_F(MalformedInputTest, EmfCountOfAFailedClipboardDeliveryIsBounded)
{
    std::wstring folder = MakeJobFolder(L"bad-emf-count");
    SetMainString(L"Client Application", folder + L"\\client.exe");
    SetMainDword(L"Transfer Mode", 2);
    SetMainString(L"Target Window Class", L"Orsanto test: no such window");
    SetMainString(L"Clipboard Format", L"Orsanto test format");
    SetMainDword(L"Message Mode", 1);
    Start(folder);
    NotificationListener listener;

    struct Case {
        const char* count;
        UINT report;
        bool deleted;
    } cases[] = {
        {"-1", 61447, false},
        {"2", 61447, true},
        {"10000", 61447, true},
        {"2147483647", 61445, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        std::wstring emf0 = folder + L"\\page0.emf";
        std::wstring emf1 = folder + L"\\page1.emf";
        std::wstring jobPath = WriteJobFile(folder, L"job.ini", 40, {emf0, emf1});
        std::string text = "[Document]\r\nJobID=40\r\n[EMF]\r\nCount=" + std::string(c.count) +
                           "\r\nFile0=" + std::string(emf0.begin(), emf0.end()) +
                           "\r\nFile1=" + std::string(emf1.begin(), emf1.end()) + "\r\n";
        WriteFileBytes(jobPath, text);
        size_t before = listener.Received().size();
        ASSERT_TRUE(HandOff(L"root", jobPath, PersonalEventName()));
        ASSERT_TRUE(WaitUntil([&] { return listener.Received().size() > before; }, 30000));
        EXPECT_EQ(c.report, listener.Received().back().identifier);
        if (c.report == 61447)
            EXPECT_TRUE(WaitForDeletion(jobPath));
        else
            EXPECT_TRUE(FileExists(jobPath));
        EXPECT_EQ(!c.deleted, FileExists(emf0));
        EXPECT_EQ(!c.deleted, FileExists(emf1));
    }
    EXPECT_TRUE(IsRunning(agents_.back()));
}

TEST_F(MalformedInputTest, HandOffValuesThatNameNoJobAreReported)
{
    std::wstring folder = StartCommandLineAgent(L"bad-handoff");
    NotificationListener listener;
    const std::wstring path = folder + L"\\job.ini";
    WriteJobFile(folder, L"job.ini", 50);
    const DWORD number = 0x43;  // as text: "C", a relative name
    const std::wstring tooLong = folder + L"\\" + std::wstring(300, L'l') + L".ini";
    struct Case {
        const char* what;
        DWORD type;
        const void* data;
        DWORD size;
    } cases[] = {
        {"REG_DWORD", REG_DWORD, &number, sizeof(number)},
        {"REG_BINARY holding a path", REG_BINARY, path.c_str(), static_cast<DWORD>((path.size() + 1) * 2)},
        {"longer than 520 bytes", REG_SZ, tooLong.c_str(), static_cast<DWORD>((tooLong.size() + 1) * 2)},
        {"empty", REG_SZ, L"", 2},
        {"no data at all", REG_SZ, nullptr, 0},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        size_t before = listener.Received().size();
        SetMainRaw(L"root", c.type, c.data, c.size);
        ASSERT_TRUE(SignalEvent(PersonalEventName()));
        ASSERT_TRUE(WaitUntil([&] { return listener.Received().size() > before; }, 10000));
        Notification n = listener.Received().back();
        EXPECT_EQ(61445u, n.identifier);
        EXPECT_EQ(2, n.code) << "the code of the SYSTEM fallback's read";

        // With a SYSTEM value beside it, the SYSTEM job is taken instead.
        std::wstring systemJob = WriteJobFile(folder, L"system" + std::to_wstring(++index) + L".ini", 51);
        SetMainString(L"SYSTEM", systemJob);
        ASSERT_TRUE(SignalEvent(PersonalEventName()));
        ASSERT_TRUE(WaitUntil([&] { return !MainValueExists(L"SYSTEM"); }, 10000));
        ASSERT_TRUE(WaitForClient(folder, systemJob));
        EXPECT_TRUE(MainValueExists(L"root")) << "an unreadable value is left alone";
        DeleteMainValue(L"root");
    }
    EXPECT_TRUE(StandInRecordsOf(folder, L"client.exe", L"started", &path).empty());
    EXPECT_TRUE(FileExists(path));

    // A job whose file does not exist is refused with the real cause: the
    // value is taken, nothing runs.
    struct Missing {
        std::wstring path;
        const wchar_t* value;
        std::wstring event;
        DWORD error;
    } missing[] = {
        {folder + L"\\not-there.ini", L"root", PersonalEventName(), ERROR_FILE_NOT_FOUND},
        {folder + L"\\no-folder\\job.ini", L"root", PersonalEventName(), ERROR_PATH_NOT_FOUND},
        {folder + L"\\shared-not-there.ini", L"Shared", kSharedEventName, ERROR_FILE_NOT_FOUND},
    };
    for (const Missing& m : missing) {
        SCOPED_TRACE(Utf8(m.path));
        size_t before = listener.Received().size();
        ASSERT_TRUE(HandOff(m.value, m.path, m.event));
        ASSERT_TRUE(WaitUntil([&] { return listener.Received().size() > before; }, 10000));
        EXPECT_EQ(61445u, listener.Received().back().identifier);
        EXPECT_EQ(m.error, static_cast<DWORD>(listener.Received().back().code));
        EXPECT_FALSE(MainValueExists(m.value));
        EXPECT_TRUE(WaitForLog(L"Job refused: its job description file cannot be opened: " + m.path));
        EXPECT_TRUE(StandInRecordsOf(folder, L"CustomRoutine.exe", L"started", &m.path).empty());
        EXPECT_TRUE(StandInRecordsOf(folder, L"client.exe", L"started", &m.path).empty());
    }
    EXPECT_TRUE(IsRunning(agents_.back()));
}

TEST_F(MalformedInputTest, DeliverySettingsOfOtherTypesOrTooLong)
{
    std::wstring folder = MakeJobFolder(L"bad-settings", {});
    SetMainDword(L"Message Mode", 1);
    Start(folder);
    NotificationListener listener;
    const std::wstring client = folder + L"\\client.exe";
    const std::wstring longClient = client + L" " + std::wstring(300, L'a');
    const DWORD zero = 0;
    const ULONGLONG qwordOne = 1;
    const BYTE byteOne[] = {1};
    struct Case {
        const char* what;
        DWORD clientType;
        std::wstring clientApplication;
        DWORD clientBytes;  // 0: the whole string with its terminator
        DWORD modeType;
        const void* mode;
        DWORD modeBytes;
        UINT report;        // 0: delivered on the command line
    } cases[] = {
        {"client longer than 520 bytes", REG_SZ, longClient, 0, REG_DWORD, &zero, 4, 112},
        {"client as binary", REG_BINARY, client, 0, REG_DWORD, &zero, 4, 0},
        {"mode as qword", REG_SZ, client, 0, REG_QWORD, &qwordOne, 8, 0},
        {"mode as one byte: copy-data without a window name", REG_SZ, client, 0, REG_BINARY, byteOne, 1, 111},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DWORD bytes = c.clientBytes ? c.clientBytes : static_cast<DWORD>((c.clientApplication.size() + 1) * 2);
        SetMainRaw(L"Client Application", c.clientType, c.clientApplication.c_str(), bytes);
        SetMainRaw(L"Transfer Mode", c.modeType, c.mode, c.modeBytes);
        std::wstring jobPath = WriteJobFile(folder, L"job" + std::to_wstring(n++) + L".ini", 60);
        size_t before = listener.Received().size();
        ASSERT_TRUE(HandOff(L"root", jobPath, PersonalEventName()));
        if (c.report == 0) {
            EXPECT_TRUE(WaitForClient(folder, jobPath));
        } else {
            ASSERT_TRUE(WaitUntil([&] { return listener.Received().size() > before; }, 10000));
            EXPECT_EQ(c.report, listener.Received().back().identifier);
            EXPECT_TRUE(WaitForDeletion(jobPath));
        }
    }
    EXPECT_TRUE(IsRunning(agents_.back()));
}

// Hundreds of jobs, with and without the auxiliary programs and a client:
// the agent's handle count does not grow with them.
TEST_F(MalformedInputTest, ManyJobsLeaveNoHandlesBehind)
{
    std::wstring folder = MakeJobFolder(L"handle-count");
    const DWORD platformLeakPerWait = HandlesLeftPerInputIdleWait(folder);
    SetMainDword(L"Message Mode", 1);
    AgentProcess agent = Start(folder);
    NotificationListener listener;

    // Without a client application a job ends after its settings (112).
    size_t quickJobs = 0;
    auto runQuickJobs = [&](int count) {
        SetMainString(L"Client Application", L"");
        for (int i = 0; i < count; ++i) {
            // A file of its own: the previous job deletes its file after
            // its report.
            std::wstring jobPath = WriteJobFile(folder, L"quick" + std::to_wstring(quickJobs) + L".ini", i);
            ASSERT_TRUE(HandOff(L"root", jobPath, PersonalEventName()));
            ++quickJobs;
            ASSERT_TRUE(WaitUntil(
                [&] {
                    size_t seen = 0;
                    for (const Notification& n : listener.Received())
                        seen += n.identifier == 112;
                    return seen == quickJobs;
                },
                10000));
        }
    };
    // The whole way: preprocessor, progress window, converter and client.
    size_t fullJobs = 0;
    auto runFullJobs = [&](int count) {
        UseCommandLine(folder + L"\\client.exe");
        for (int i = 0; i < count; ++i) {
            std::wstring path = WriteJobFile(folder, L"full" + std::to_wstring(fullJobs++) + L".ini", i);
            ASSERT_TRUE(HandOff(L"root", path, PersonalEventName()));
            ASSERT_TRUE(WaitForClient(folder, path));
            ASSERT_TRUE(WaitForStandInRecord(folder, L"progress.exe", L"closed", path));
        }
    };
    // Finished job threads are closed once the signals pause: compare
    // counts taken at the same point, after a job has settled.
    runQuickJobs(20);
    runFullJobs(5);
    runQuickJobs(1);
    DWORD baseline = SettledHandleCount(agent);
    ASSERT_GT(baseline, 0u) << "no handle count for the agent";

    const int fullJobsMeasured = 30;
    runQuickJobs(250);
    runFullJobs(fullJobsMeasured);
    runQuickJobs(1);
    DWORD after = SettledHandleCount(agent);
    // A full job waits twice for input idle (progress window, client); what
    // the platform leaves for that is not the agent's. Beyond it, a few
    // handles of Wine's own are allowed; anything per job shows as dozens.
    DWORD platform = platformLeakPerWait * 2 * fullJobsMeasured;
    EXPECT_LE(after, baseline + platform + 8)
        << "baseline " << baseline << ", left by WaitForInputIdle " << platform;
    EXPECT_TRUE(IsRunning(agent));
}

}  // namespace
