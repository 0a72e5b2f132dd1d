// Jobs that cannot have come from the printer side, end to end: a job file
// on another host is refused whatever value named it, and a personal job
// whose file cannot be judged is refused too. Nothing runs, nothing is
// deleted, the value is gone, and the log says why; settings pinned by
// policy decide where jobs go.
#include "job_fixture.h"

#include "core/scoped.h"

namespace {

const wchar_t kRefusedRemote[] = L"Job refused: its job description file is on another host: ";
const wchar_t kRefusedNotLocal[] = L"Job refused: its job description file is not named by a path on a local drive: ";
const wchar_t kRefusedOutside[] = L"Job refused: its job description file is outside the job folder set by policy: ";
const wchar_t kRefusedUnusable[] =
    L"Job refused: the policy value \"Job Folder\" cannot be read or is not a folder on a local drive: ";
const wchar_t kRefusedPage[] =
    L"Job refused: its page list names something other than a file on a local drive: ";
const wchar_t kRefusedPageCount[] = L"Job refused: its page list has more than 10000 entries: ";
const wchar_t kPipeName[] = L"orsanto-forged-job-pipe";

// A named pipe served by the test: it tells whether any client connected.
class ServedPipe {
public:
    ServedPipe()
        : pipe_(CreateNamedPipeW((std::wstring(L"\\\\.\\pipe\\") + kPipeName).c_str(),
                                 PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE,
                                 PIPE_UNLIMITED_INSTANCES, 512, 512, 0, nullptr)),
          connected_(CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
        overlapped_.hEvent = connected_.Get();
        if (pipe_.IsValid() && !ConnectNamedPipe(pipe_.Get(), &overlapped_)) {
            DWORD error = GetLastError();
            if (error == ERROR_PIPE_CONNECTED)
                SetEvent(connected_.Get());
            serving_ = error == ERROR_IO_PENDING || error == ERROR_PIPE_CONNECTED;
        }
    }
    ~ServedPipe()
    {
        if (pipe_.IsValid())
            CancelIo(pipe_.Get());
    }
    bool Serving() const { return serving_; }
    bool Connected(DWORD timeoutMs = 0) const { return WaitForSingleObject(connected_.Get(), timeoutMs) == WAIT_OBJECT_0; }

private:
    ScopedHandle pipe_;
    ScopedHandle connected_;
    OVERLAPPED overlapped_ = {};
    bool serving_ = false;
};

class RefusedJobTest : public JobTest {
protected:
    std::wstring StartAgentWithStandIns(const std::wstring& name)
    {
        std::wstring folder = MakeJobFolder(name);
        UseCommandLine(folder + L"\\client.exe");
        SetMainDword(L"Log", 1);
        SetMainDword(L"Message Mode", 1);
        Start(folder);
        return folder;
    }

    // Hands the job over under valueName and returns the broadcast it ends with.
    Notification HandOffAndWait(NotificationListener* listener, const wchar_t* valueName, const std::wstring& jobPath,
                                const std::wstring& event)
    {
        size_t before = listener->Received().size();
        EXPECT_TRUE(HandOff(valueName, jobPath, event));
        Notification last = {};
        if (WaitUntil([&] { return listener->Received().size() > before; }, 10000))
            last = listener->Received().back();
        return last;
    }
};

TEST_F(RefusedJobTest, AJobFileOnAnotherHostIsRefusedUnopened)
{
    std::wstring folder = StartAgentWithStandIns(L"refused-remote");
    NotificationListener listener;
    bool networkDrive = GetDriveTypeW(L"N:\\") == DRIVE_REMOTE;
    std::wstring onNetworkDrive = WriteJobFile(L"N:", L"network-job.ini", 71);
    struct Case {
        const char* what;
        const wchar_t* value;
        std::wstring event;
        std::wstring jobPath;
    } cases[] = {
        {"UNC path, personal", L"root", PersonalEventName(), L"\\\\orsanto-printhost\\spool\\job.ini"},
        {"UNC path, shared", L"Shared", kSharedEventName, L"\\\\orsanto-printhost\\spool\\job.ini"},
        {"long UNC path", L"root", PersonalEventName(), L"\\\\?\\UNC\\orsanto-printhost\\spool\\job.ini"},
        {"network drive, shared", L"Shared", kSharedEventName, onNetworkDrive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.jobPath == onNetworkDrive && !networkDrive) {
            ADD_FAILURE() << "no network drive N: in this prefix";
            continue;
        }
        Notification report = HandOffAndWait(&listener, c.value, c.jobPath, c.event);
        EXPECT_EQ(61445u, report.identifier);
        EXPECT_EQ(ERROR_ACCESS_DENIED, static_cast<DWORD>(report.code));
        EXPECT_FALSE(MainValueExists(c.value));
        EXPECT_TRUE(WaitForLog(kRefusedRemote + c.jobPath));
    }
    EXPECT_TRUE(FileExists(onNetworkDrive)) << "a refused job's file was deleted";
    EXPECT_TRUE(ReadStandInRecords(folder, L"CustomRoutine.exe").empty()) << "a refused job ran the preprocessor";
    EXPECT_TRUE(ReadStandInRecords(folder, L"client.exe").empty()) << "a refused job reached the client";
    EXPECT_FALSE(LogContains(L"Print job info successfully retrieved. JobID=71"));
}

// The client and the auxiliary programs open every page a job lists, so a
// page on another host would send this user's network credentials there: a
// job whose list names anything but a file on a local drive, or is longer
// than any real job's, is refused before anything runs. Missing and empty
// entries name no page.
TEST_F(RefusedJobTest, PageListsAreCheckedBeforeAnythingRuns)
{
    std::wstring folder = StartAgentWithStandIns(L"refused-pages");
    NotificationListener listener;
    ServedPipe pipe;
    ASSERT_TRUE(pipe.Serving());
    const std::wstring page = folder + L"\\page.emf";
    ASSERT_TRUE(WriteEmfFile(page));
    const std::wstring pageLine = L"File0=" + page + L"\r\n";
    const std::wstring networkPage = L"N:\\spool\\page.emf";
    bool networkDrive = GetDriveTypeW(L"N:\\") == DRIVE_REMOTE;
    struct Case {
        const char* what;
        std::wstring list;     // the "EMF" section's lines
        std::wstring refused;  // the log line of a refusal; "" when delivered
    };
    auto refusedEntry = [&](const std::wstring& entry) {
        return Case{"", L"Count=2\r\n" + pageLine + L"File1=" + entry + L"\r\n", kRefusedPage + entry};
    };
    std::vector<Case> cases = {
        {"a good list", L"Count=1\r\n" + pageLine, L""},
        {"Count negative", L"Count=-1\r\nFile0=\\\\orsanto-printhost\\spool\\page.emf\r\n", L""},
        {"missing and empty entries", L"Count=4\r\n" + pageLine + L"File1=\r\nFile3=  \r\n", L""},
        {"a bad entry past Count", L"Count=1\r\n" + pageLine + L"File1=\\\\orsanto-printhost\\x.emf\r\n", L""},
        {"Count at the limit", L"Count=10000\r\n" + pageLine, L""},
        // Judged whole, though too long for the clean-up to delete.
        {"an entry longer than a path", L"Count=1\r\nFile0=" + folder + L"\\" + std::wstring(260, L'p') + L".emf\r\n",
         L""},
        {"Count over the limit", L"Count=10001\r\n" + pageLine, kRefusedPageCount},
        {"Count huge", L"Count=2147483647\r\n" + pageLine, kRefusedPageCount},
    };
    const struct {
        const char* what;
        std::wstring entry;
    } badEntries[] = {
        {"share", L"\\\\orsanto-printhost\\spool\\page.emf"},
        {"share with slashes", L"//orsanto-printhost/spool/page.emf"},
        {"long UNC", L"\\\\?\\UNC\\orsanto-printhost\\spool\\page.emf"},
        {"network drive", networkPage},
        {"pipe", std::wstring(L"\\\\.\\pipe\\") + kPipeName},
        {"pipe in NT form", std::wstring(L"\\??\\pipe\\") + kPipeName},
        {"device", folder + L"\\com1.emf"},
        {"NT form", L"\\??\\GLOBALROOT\\Device\\Mup\\orsanto-printhost\\spool\\page.emf"},
        {"stream", page + L":hidden"},
        {"relative", L"page.emf"},
        {"relative to the drive", L"C:page.emf"},
        {"relative to the root", L"\\page.emf"},
    };
    for (const auto& bad : badEntries) {
        Case c = refusedEntry(bad.entry);
        c.what = bad.what;
        cases.push_back(c);
    }
    int jobId = 500;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.list.find(networkPage) != std::wstring::npos && !networkDrive) {
            ADD_FAILURE() << "no network drive N: in this prefix";
            continue;
        }
        ++jobId;
        std::wstring jobPath = WriteJobFile(folder, L"job" + std::to_wstring(jobId) + L".ini", jobId, {},
                                            L"[EMF]\r\n" + c.list);
        ASSERT_FALSE(jobPath.empty());
        if (c.refused.empty()) {
            ASSERT_TRUE(HandOffPersonal(jobPath));
            EXPECT_TRUE(WaitForClient(folder, jobPath));
            continue;
        }
        Notification report = HandOffAndWait(&listener, L"root", jobPath, PersonalEventName());
        EXPECT_EQ(61445u, report.identifier);
        EXPECT_EQ(ERROR_ACCESS_DENIED, static_cast<DWORD>(report.code));
        EXPECT_FALSE(MainValueExists(L"root"));
        EXPECT_TRUE(WaitForLog(c.refused == kRefusedPageCount ? c.refused + jobPath : c.refused));
        EXPECT_TRUE(FileExists(jobPath)) << "a refused job's file was deleted";
        std::wstring refusedPath = jobPath;
        EXPECT_TRUE(StandInRecordsOf(folder, L"CustomRoutine.exe", L"started", &refusedPath).empty());
        EXPECT_TRUE(StandInRecordsOf(folder, L"client.exe", L"started", &refusedPath).empty());
    }
    EXPECT_TRUE(FileExists(page));
    EXPECT_FALSE(pipe.Connected()) << "a refused job's page was opened";
}

// NT forms of a path reach other hosts, pipes and devices, which the
// Win32 forms that mean the same are refused for: each is refused by its text,
// never opened. The test serves a pipe to see that nothing connects to it.
TEST_F(RefusedJobTest, NtFormsAndDevicesAreRefusedUnopened)
{
    std::wstring folder = StartAgentWithStandIns(L"refused-nt-forms");
    NotificationListener listener;
    ServedPipe pipe;
    ASSERT_TRUE(pipe.Serving());
    std::wstring job = WriteJobFile(folder, L"job.ini", 72);
    const std::wstring pipeName = kPipeName;
    struct Case {
        std::wstring jobPath;
        const wchar_t* log;
    } cases[] = {
        {L"\\??\\pipe\\" + pipeName, kRefusedNotLocal},
        {L"\\\\.\\pipe\\" + pipeName, kRefusedNotLocal},
        {L"\\\\?\\pipe\\" + pipeName, kRefusedNotLocal},
        {L"//./pipe/" + pipeName, kRefusedNotLocal},
        {L"\\??\\GLOBALROOT\\Device\\NamedPipe\\" + pipeName, kRefusedNotLocal},
        {L"\\\\?\\GLOBALROOT\\Device\\NamedPipe\\" + pipeName, kRefusedNotLocal},
        {L"\\??\\GLOBALROOT\\Device\\Mup\\orsanto-printhost\\spool\\job.ini", kRefusedNotLocal},
        {L"\\??\\UNC\\orsanto-printhost\\spool\\job.ini", kRefusedRemote},
        {L"\\\\?\\UNC\\orsanto-printhost\\spool\\job.ini", kRefusedRemote},
        {L"\\\\.\\" + job, kRefusedNotLocal},
        {L"NUL", kRefusedNotLocal},
        {L"CONIN$", kRefusedNotLocal},
        {L"COM1", kRefusedNotLocal},
        {folder + L"\\nul.ini", kRefusedNotLocal},
        {job + L":stream", kRefusedNotLocal},
        {L"job.ini", kRefusedNotLocal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.jobPath));
        Notification report = HandOffAndWait(&listener, L"root", c.jobPath, PersonalEventName());
        EXPECT_EQ(61445u, report.identifier);
        EXPECT_EQ(ERROR_ACCESS_DENIED, static_cast<DWORD>(report.code));
        EXPECT_FALSE(MainValueExists(L"root"));
        EXPECT_TRUE(WaitForLog(c.log + c.jobPath));
    }
    EXPECT_FALSE(pipe.Connected()) << "the agent connected to the pipe";
    EXPECT_TRUE(ReadStandInRecords(folder, L"CustomRoutine.exe").empty()) << "a refused job ran the preprocessor";
    EXPECT_TRUE(ReadStandInRecords(folder, L"client.exe").empty()) << "a refused job reached the client";
    EXPECT_TRUE(FileExists(job));

    // The pipe does tell a connection: a client that opens it is seen.
    ScopedHandle client(CreateFileW((L"\\\\.\\pipe\\" + pipeName).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                                    nullptr));
    EXPECT_TRUE(client.IsValid());
    EXPECT_TRUE(pipe.Connected(5000));
}

// A job folder pinned by policy admits its own jobs (and those of folders
// below it) and refuses every other, like a job from another host: the value
// is taken, nothing runs, nothing is deleted. Only the policy key pins it.
TEST_F(RefusedJobTest, APinnedJobFolderRefusesJobsOutsideIt)
{
    std::wstring folder = StartAgentWithStandIns(L"refused-job-folder");
    NotificationListener listener;
    std::wstring jobs = folder + L"\\Jobs";
    for (const std::wstring& sub : {jobs, jobs + L"\\2026", folder + L"\\Jobs2"})
        ASSERT_TRUE(CreateDirectoryW(sub.c_str(), nullptr));

    // In the main key, which users may write, it pins nothing.
    SetMainString(L"Job Folder", jobs);
    std::wstring beside = WriteJobFile(folder, L"beside.ini", 20);
    ASSERT_TRUE(HandOff(L"root", beside, PersonalEventName()));
    EXPECT_TRUE(WaitForClient(folder, beside));

    ASSERT_TRUE(SetPolicyString(L"Job Folder", jobs + L"\\"));
    struct Case {
        std::wstring jobPath;
        bool delivered;
    } cases[] = {
        {WriteJobFile(jobs, L"inside.ini", 21), true},
        {WriteJobFile(jobs + L"\\2026", L"below.ini", 22), true},
        {WriteJobFile(folder, L"outside.ini", 23), false},
        {WriteJobFile(folder + L"\\Jobs2", L"sibling.ini", 24), false},
        {jobs + L"\\..\\Jobs2\\sibling.ini", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.jobPath));
        ASSERT_FALSE(c.jobPath.empty());
        if (c.delivered) {
            ASSERT_TRUE(HandOff(L"root", c.jobPath, PersonalEventName()));
            EXPECT_TRUE(WaitForClient(folder, c.jobPath));
            continue;
        }
        Notification report = HandOffAndWait(&listener, L"root", c.jobPath, PersonalEventName());
        EXPECT_EQ(61445u, report.identifier);
        EXPECT_EQ(ERROR_ACCESS_DENIED, static_cast<DWORD>(report.code));
        EXPECT_TRUE(WaitForLog(kRefusedOutside + c.jobPath));
        EXPECT_FALSE(MainValueExists(L"root"));
        EXPECT_TRUE(FileExists(c.jobPath));
        EXPECT_TRUE(StandInRecordsOf(folder, L"CustomRoutine.exe", L"started", &c.jobPath).empty());
    }

    // A value an administrator set but that cannot be used refuses every job.
    const DWORD number = 1;
    const std::wstring tooLong = jobs + L"\\" + std::wstring(300, L'j');
    std::wstring inside = WriteJobFile(jobs, L"inside-again.ini", 25);
    struct Unusable {
        const char* what;
        DWORD type;
        const void* data;
        DWORD size;
    } unusable[] = {
        {"a number", REG_DWORD, &number, sizeof(number)},
        {"longer than a path", REG_SZ, tooLong.c_str(), static_cast<DWORD>((tooLong.size() + 1) * 2)},
        {"a relative folder", REG_SZ, L"Jobs", 10},
    };
    size_t refused = 0;
    for (const Unusable& u : unusable) {
        SCOPED_TRACE(u.what);
        ASSERT_TRUE(SetRegistryRaw(HKEY_LOCAL_MACHINE, L"Software\\Policies\\Orsanto", L"Job Folder", u.type, u.data,
                                   u.size));
        Notification report = HandOffAndWait(&listener, L"root", inside, PersonalEventName());
        EXPECT_EQ(61445u, report.identifier);
        ++refused;
        EXPECT_TRUE(WaitUntil([&] { return CountLog(kRefusedUnusable + inside) == refused; }, 10000));
    }
    EXPECT_TRUE(FileExists(inside));
    EXPECT_TRUE(StandInRecordsOf(folder, L"client.exe", L"started", &inside).empty());
}

// Legitimate jobs pass: the file belongs to this user here.
TEST_F(RefusedJobTest, JobsOfThisUserAndSharedJobsGoThrough)
{
    std::wstring folder = StartAgentWithStandIns(L"refused-none");
    std::wstring personal = WriteJobFile(folder, L"personal.ini", 81);
    ASSERT_TRUE(HandOff(L"root", personal, PersonalEventName()));
    EXPECT_TRUE(WaitForClient(folder, personal));
    std::wstring system = WriteJobFile(folder, L"system.ini", 82);
    ASSERT_TRUE(HandOff(L"SYSTEM", system, PersonalEventName()));
    EXPECT_TRUE(WaitForClient(folder, system));
    // A shared job's file is not judged by its owner (under Wine every file
    // is this user's, so only that it goes through shows here).
    std::wstring shared = WriteJobFile(folder, L"shared.ini", 83);
    ASSERT_TRUE(HandOff(L"Shared", shared, kSharedEventName));
    EXPECT_TRUE(WaitForClient(folder, shared));
}

// Where to deliver comes from the policy key before the main key: a main key
// that users may write cannot redirect jobs that policy pins.
TEST_F(RefusedJobTest, PolicyPinsTheClientApplication)
{
    std::wstring folder = MakeJobFolder(L"policy-client");
    CopyProgram(folder, L"orstdisp.exe", L"decoy.exe");
    SetMainString(L"Client Application", folder + L"\\decoy.exe");
    SetMainDword(L"Transfer Mode", 1);  // copy-data in the main key ...
    SetPolicyString(L"Client Application", folder + L"\\client.exe");
    SetPolicyDword(L"Transfer Mode", 0);  // ... command line by policy
    SetPolicyDword(L"Log", 1);
    Start(folder);
    std::wstring job = WriteJobFile(folder, L"job.ini", 91);
    ASSERT_TRUE(HandOff(L"root", job, PersonalEventName()));
    EXPECT_TRUE(WaitForClient(folder, job));
    EXPECT_TRUE(WaitForLog(L"Run client application.")) << "\"Log\" pinned by policy";
    EXPECT_TRUE(ReadStandInRecords(folder, L"decoy.exe").empty());
}

}  // namespace
