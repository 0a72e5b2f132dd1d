// orsanto-print as the printer side: jobs with real EMF pages reach a running
// agent one hand-off at a time, bad usage or a missing agent gives a clear
// message, a non-zero exit and nothing half-written, and its job folder is
// one that nobody else may write, with every file in it created new under
// a random name.
#include "harness.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/token_user.h"
#include "printer_side/job_folder.h"
#include "support/unix_side.h"

namespace {

std::wstring PrintCommand(const std::wstring& arguments)
{
    return L"\"" + BinDir() + L"\\orsanto-print.exe\" " + arguments;
}

size_t FilesIn(const std::wstring& folder)
{
    std::error_code ec;
    size_t count = 0;
    for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec))
        ++count;
    return count;
}

// The job paths client.exe was given: a copy of the converter stand-in
// serves as the command-line client and records each run.
std::vector<std::wstring> ClientJobs(const std::wstring& folder)
{
    std::vector<std::wstring> jobs;
    for (const StandInRecord& run : StandInRecordsOf(folder, L"client.exe", L"started"))
        jobs.push_back(run.argument);
    return jobs;
}

std::wstring ProfileString(const std::wstring& file, const wchar_t* section, const wchar_t* key)
{
    wchar_t value[MAX_PATH] = L"";
    GetPrivateProfileStringW(section, key, L"", value, MAX_PATH, file.c_str());
    return value;
}

// Why orsanto-print's own check refuses folder ("" when it takes it).
std::wstring FolderRefusal(const std::wstring& folder)
{
    TokenUserInfo user;
    ScopedHandle handle;
    std::wstring reason;
    if (!ReadProcessUser(&user) || OpenJobFolder(folder, user.Sid(), &handle, &reason) != ERROR_SUCCESS)
        return reason.empty() ? L"(cannot be checked)" : reason;
    return L"";
}

// Lets every Unix user write folder (mode 0777), and waits until Wine's
// access list shows it: Wine makes a file's access list from its Unix mode,
// and Everyone's entry then holds the write rights. Wine gives no handle of
// a Unix process to wait on: the list is the sign.
bool LetEveryoneWrite(const std::wstring& folder)
{
    std::wstring unixFolder = UnixPath(folder);
    PROCESS_INFORMATION process = {};
    return !unixFolder.empty() && StartProcess(L"Z:\\bin\\chmod", L"0777 " + unixFolder, &process) &&
           WaitUntil([&] { return FolderRefusal(folder).find(L"S-1-1-0 may write it") != std::wstring::npos; },
                     10000);
}

// The account's default job folder ("orsanto-jobs" in its temporary folder).
std::wstring DefaultJobFolder()
{
    wchar_t temp[MAX_PATH];
    DWORD chars = GetTempPathW(ARRAYSIZE(temp), temp);
    return chars > 0 && chars < ARRAYSIZE(temp) ? std::wstring(temp) + L"orsanto-jobs" : L"";
}

// "job<id>-" then 32 lowercase hex digits then suffix, or
// "job<id>-page<n>-" then the same: the random part, "" when name has
// neither form.
std::wstring RandomPart(const std::wstring& name, const std::wstring& suffix)
{
    size_t dash = name.rfind(L'-');
    if (name.compare(0, 3, L"job") != 0 || dash == std::wstring::npos || name.size() != dash + 1 + 32 + suffix.size() ||
        name.compare(dash + 33, std::wstring::npos, suffix) != 0)
        return L"";
    std::wstring random = name.substr(dash + 1, 32);
    for (wchar_t c : random) {
        if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f')))
            return L"";
    }
    return random;
}

}  // namespace

using PrintTest = AgentTest;

TEST_F(PrintTest, PrintsJobsWithRealPagesOneHandOffAtATime)
{
    std::wstring folder = MakeAgentFolder(L"print", {L"orstdisp.exe"});
    ASSERT_TRUE(CopyProgram(folder, L"orstdisp.exe", L"client.exe"));
    SetMainString(L"Client Application", folder + L"\\client.exe");
    std::wstring jobs = MakeTestFolder(L"print-jobs");
    Start(folder);

    std::string output;
    ASSERT_EQ(0, RunProgram(PrintCommand(L"--jobs 3 --pages 2 --job-id 40 --folder " + jobs), &output)) << output;
    ASSERT_TRUE(WaitUntil([&] { return ClientJobs(folder).size() == 3; }, 20000));
    EXPECT_FALSE(MainValueExists(L"root"));

    // Jobs run side by side once taken: their clients may record in any order.
    std::vector<std::wstring> jobIds;
    for (const std::wstring& job : ClientJobs(folder)) {
        jobIds.push_back(ProfileString(job, L"Document", L"JobID"));
        ASSERT_EQ(L"2", ProfileString(job, L"EMF", L"Count"));
        for (const wchar_t* key : {L"File0", L"File1"}) {
            HENHMETAFILE page = GetEnhMetaFileW(ProfileString(job, L"EMF", key).c_str());
            EXPECT_NE(nullptr, page) << "not an EMF file: " << std::string(job.begin(), job.end());
            if (page)
                DeleteEnhMetaFile(page);
        }
    }
    std::sort(jobIds.begin(), jobIds.end());
    EXPECT_EQ((std::vector<std::wstring>{L"40", L"41", L"42"}), jobIds);
}

TEST_F(PrintTest, HandsOverSharedAndLegacyJobs)
{
    std::wstring jobs = MakeTestFolder(L"print-kinds");
    SetMainDword(L"Log", 1);
    SetMainDword(L"Message Mode", 1);  // the empty client application is broadcast, not shown
    std::wstring folder = MakeAgentFolder(L"print-kinds-agent");
    Start(folder);
    std::string output;
    EXPECT_EQ(0, RunProgram(PrintCommand(L"--kind shared --folder " + jobs), &output)) << output;
    EXPECT_TRUE(WaitForLog(L"Shared print job received. Start processing thread."));
    EXPECT_EQ(0, RunProgram(PrintCommand(L"--kind system --job-id 9 --folder " + jobs), &output)) << output;
    EXPECT_TRUE(WaitForLog(L"Print job info successfully retrieved. JobID=9"));
    TearDown();

    SetLegacyNaming(true);
    DeleteLog();
    StartLegacy(folder);
    EXPECT_EQ(0, RunProgram(PrintCommand(L"--legacy --job-id 5 --folder " + jobs), &output)) << output;
    EXPECT_TRUE(WaitForLog(L"Print job info successfully retrieved. JobID=5"));
    EXPECT_FALSE(MainValueExists(L"Print Job"));
}

TEST_F(PrintTest, RefusesBadUsageClearly)
{
    std::wstring jobs = MakeTestFolder(L"print-usage");
    WriteFileBytes(jobs + L"\\not-a-folder", "x");
    struct Case {
        const wchar_t* arguments;
        int exitCode;
        const char* message;
    } cases[] = {
        {L"--pages 0", 1, "bad option or value: --pages"},
        {L"--pages many", 1, "bad option or value: --pages"},
        {L"--jobs", 1, "bad option or value: --jobs"},
        {L"--kind everyone", 1, "--kind takes personal, shared or system"},
        {L"--frobnicate", 1, "bad option or value: --frobnicate"},
        {L"--pages 1001", 1, "bad option or value: --pages"},
        {L"--jobs 0", 1, "bad option or value: --jobs"},
        {L"--session -1", 1, "bad option or value: --session"},
        {L"--pace soon", 1, "bad option or value: --pace"},
        {L"--timeout -5", 1, "bad option or value: --timeout"},
        {L"--job-id x", 1, "bad option or value: --job-id"},
        {L"--user", 1, "bad option or value: --user"},
        {L"--folder", 1, "bad option or value: --folder"},
        {L"--kind", 1, "bad option or value: --kind"},
        {L"C:\\orsanto-tests\\missing.emf", 1, "EMF file not found"},
        {L"--folder C:\\orsanto-tests\\print-usage\\not-a-folder\\sub", 4, "job folder cannot be created"},
        {L"", 2, "no agent is waiting on Global\\root_Orsanto_printevent_SESSION1"},
    };
    for (const Case& c : cases) {
        std::string output;
        EXPECT_EQ(c.exitCode, RunProgram(PrintCommand(c.arguments), &output)) << output;
        EXPECT_NE(std::string::npos, output.find(c.message)) << output;
    }
    EXPECT_EQ(1u, FilesIn(jobs));
    EXPECT_FALSE(MainValueExists(L"root"));

    std::string usage;
    EXPECT_EQ(0, RunProgram(PrintCommand(L"--help"), &usage));
    EXPECT_NE(std::string::npos, usage.find("usage: orsanto-print")) << usage;
}

TEST_F(PrintTest, LeavesNothingBehindWhenThePathIsTooLongForTheAgent)
{
    std::wstring folder = MakeAgentFolder(L"print-long");
    Start(folder);
    // 248 characters of folder: the job file's path passes 259.
    std::wstring jobs = MakeTestFolder(L"print-long-jobs\\" + std::wstring(215, L'd'));
    std::string output;
    EXPECT_EQ(4, RunProgram(PrintCommand(L"--folder " + jobs), &output)) << output;
    EXPECT_NE(std::string::npos, output.find("job path too long for the agent")) << output;
    EXPECT_EQ(0u, FilesIn(jobs));
    EXPECT_FALSE(MainValueExists(L"root"));
}

TEST_F(PrintTest, CopiesGivenPagesIntoTheJob)
{
    std::wstring folder = MakeAgentFolder(L"print-given", {L"orstdisp.exe"});
    ASSERT_TRUE(CopyProgram(folder, L"orstdisp.exe", L"client.exe"));
    SetMainString(L"Client Application", folder + L"\\client.exe");
    std::wstring jobs = MakeTestFolder(L"print-given-jobs");
    // A page of our own.
    std::wstring given = jobs + L"\\given.emf";
    HDC dc = CreateEnhMetaFileW(nullptr, given.c_str(), nullptr, nullptr);
    Rectangle(dc, 10, 10, 100, 100);
    DeleteEnhMetaFile(CloseEnhMetaFile(dc));
    Start(folder);

    std::string output;
    ASSERT_EQ(0, RunProgram(PrintCommand(L"--folder " + jobs + L" " + given), &output)) << output;
    ASSERT_TRUE(WaitUntil([&] { return ClientJobs(folder).size() == 1; }, 20000));
    std::wstring job = ClientJobs(folder)[0];
    EXPECT_EQ(L"1", ProfileString(job, L"EMF", L"Count"));
    std::wstring page = ProfileString(job, L"EMF", L"File0");
    EXPECT_NE(given, page);
    EXPECT_EQ(ReadFileBytes(given), ReadFileBytes(page));
}

// The printer side writes one value per name: by default it waits until the
// agent has taken each one, and says so when no agent does.
TEST_F(PrintTest, WaitsForTheAgentToTakeEachHandOff)
{
    std::wstring jobs = MakeTestFolder(L"print-wait");
    // An event of the agent's name that nobody serves.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, PersonalEventName().c_str());
    ASSERT_NE(nullptr, event);
    std::string output;
    EXPECT_EQ(5, RunProgram(PrintCommand(L"--timeout 300 --folder " + jobs), &output)) << output;
    EXPECT_NE(std::string::npos, output.find("the agent did not take job 1 within 300 ms")) << output;
    EXPECT_TRUE(MainValueExists(L"root"));
    // The next job is not written over the one still waiting.
    EXPECT_EQ(5, RunProgram(PrintCommand(L"--timeout 300 --job-id 2 --folder " + jobs), &output)) << output;
    EXPECT_NE(std::string::npos, output.find("has not taken the earlier hand-off value")) << output;

    ResetMainKey();
    EXPECT_EQ(0, RunProgram(PrintCommand(L"--no-wait --folder " + jobs), &output)) << output;
    EXPECT_TRUE(MainValueExists(L"root"));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event, 0));
    CloseHandle(event);
}

// A job folder that others may write, or that is no folder, is refused
// before anything is written or handed over; one that cannot be created is
// reported with the system's reason. No agent is needed: the folder comes
// first.
TEST_F(PrintTest, RefusesAJobFolderThatOthersMayWriteOrThatIsNoFolder)
{
    std::wstring root = MakeTestFolder(L"print-folders");
    std::wstring open = root + L"\\open";
    ASSERT_TRUE(CreateDirectoryW(open.c_str(), nullptr));
    ASSERT_TRUE(LetEveryoneWrite(open)) << "Wine's access list does not show the Unix mode 0777";
    ASSERT_TRUE(WriteFileBytes(root + L"\\a-file", "x"));
    std::wstring defaultFolder = DefaultJobFolder();
    DeleteFolderTree(defaultFolder);
    ASSERT_TRUE(CreateDirectoryW(defaultFolder.c_str(), nullptr));
    ASSERT_TRUE(LetEveryoneWrite(defaultFolder));

    struct Case {
        const char* what;
        std::wstring arguments;
        int exitCode;
        std::wstring message;
    } cases[] = {
        {"a folder everyone may write", L"--folder " + open, 6,
         L"job folder refused: " + open + L": S-1-1-0 may write it"},
        {"the default folder, made writable by everyone", L"", 6,
         L"job folder refused: " + defaultFolder + L": S-1-1-0 may write it"},
        {"a file", L"--folder " + root + L"\\a-file", 6,
         L"job folder refused: " + root + L"\\a-file: it is a file, not a folder"},
        {"under a file", L"--folder " + root + L"\\a-file\\sub", 4,
         L"job folder cannot be created: " + root + L"\\a-file\\sub (error 3: "},
        {"under a missing folder", L"--folder " + root + L"\\missing\\sub", 4,
         L"job folder cannot be created: " + root + L"\\missing\\sub (error 3: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string output;
        EXPECT_EQ(c.exitCode, RunProgram(PrintCommand(c.arguments), &output)) << output;
        EXPECT_NE(std::string::npos, output.find(Utf8(c.message))) << output;
        // The system's text follows the error number.
        if (c.exitCode == 4) {
            size_t text = output.find(Utf8(c.message)) + Utf8(c.message).size();
            EXPECT_LT(text + 2, output.find(')', text)) << output;
        }
    }
    EXPECT_EQ(0u, FilesIn(open));
    EXPECT_EQ(0u, FilesIn(defaultFolder));
    EXPECT_EQ("x", ReadFileBytes(root + L"\\a-file"));
    EXPECT_FALSE(MainValueExists(L"root"));
    DeleteFolderTree(defaultFolder);
}

// Every file orsanto-print makes is a new, regular file under a name of
// its own that nobody could have guessed: a file already in the folder is
// left alone, and two runs share no name. (That a writer never opens what
// is at its name, a link included, the in-process tests show: with random
// names, no link can be put in place of one in advance here.)
TEST_F(PrintTest, EveryFileItMakesIsNewRegularAndUnguessable)
{
    std::wstring jobs = MakeTestFolder(L"print-new-files");
    ASSERT_TRUE(WriteFileBytes(jobs + L"\\job1.ini", "not orsanto-print's"));
    // An event of the agent's name that nobody serves: the files stay as written.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, PersonalEventName().c_str());
    ASSERT_NE(nullptr, event);
    std::vector<PrintedJob> printed;
    for (int run = 0; run < 2; ++run) {
        std::string output;
        ASSERT_EQ(0, RunProgram(PrintCommand(L"--no-wait --jobs 2 --pages 2 --folder " + jobs), &output)) << output;
        for (const PrintedJob& job : PrintedJobs(output))
            printed.push_back(job);
    }
    CloseHandle(event);
    ASSERT_EQ(4u, printed.size());

    std::set<std::wstring> expected;  // every job file and page the runs reported
    for (const PrintedJob& job : printed) {
        expected.insert(job.path);
        ASSERT_EQ(L"2", ProfileString(job.path, L"EMF", L"Count"));
        for (const wchar_t* key : {L"File0", L"File1"}) {
            std::wstring page = ProfileString(job.path, L"EMF", key);
            expected.insert(page);
            HENHMETAFILE metafile = GetEnhMetaFileW(page.c_str());
            EXPECT_NE(nullptr, metafile) << "not an EMF file: " << Utf8(page);
            if (metafile)
                DeleteEnhMetaFile(metafile);
        }
    }
    EXPECT_EQ(12u, expected.size()) << "a name used twice";

    std::set<std::wstring> randomParts;
    size_t made = 0;
    for (const auto& entry : std::filesystem::directory_iterator(jobs)) {
        std::wstring name = entry.path().filename().wstring();
        if (name == L"job1.ini")
            continue;
        ++made;
        std::wstring path = jobs + L"\\" + name;
        SCOPED_TRACE(Utf8(name));
        EXPECT_EQ(1u, expected.count(path)) << "a file no job names";
        bool page = name.size() > 4 && name.compare(name.size() - 4, 4, L".emf") == 0;
        std::wstring random = RandomPart(name, page ? L".emf" : L".ini");
        EXPECT_FALSE(random.empty()) << "not job<id>-[page<n>-]<32 hex digits>";
        randomParts.insert(random);
        DWORD attributes = GetFileAttributesW(path.c_str());
        EXPECT_EQ(0u, attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) << attributes;
    }
    EXPECT_EQ(12u, made);
    EXPECT_EQ(12u, randomParts.size()) << "each file has a random part of its own";
    EXPECT_EQ("not orsanto-print's", ReadFileBytes(jobs + L"\\job1.ini"));
}

// Without --folder, a user's jobs go into its own temporary folder, in a
// folder it makes there and checks.
TEST_F(PrintTest, TheDefaultFolderOfAUserIsInItsTemporaryFolder)
{
    std::wstring defaultFolder = DefaultJobFolder();
    ASSERT_FALSE(defaultFolder.empty());
    DeleteFolderTree(defaultFolder);
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, PersonalEventName().c_str());
    ASSERT_NE(nullptr, event);
    std::string output;
    ASSERT_EQ(0, RunProgram(PrintCommand(L"--no-wait --pages 1"), &output)) << output;
    CloseHandle(event);
    std::vector<PrintedJob> printed = PrintedJobs(output);
    ASSERT_EQ(1u, printed.size()) << output;
    EXPECT_EQ(defaultFolder + L"\\", printed[0].path.substr(0, defaultFolder.size() + 1));
    EXPECT_TRUE(FileExists(printed[0].path));
    EXPECT_EQ(L"", FolderRefusal(defaultFolder));
    DeleteFolderTree(defaultFolder);
}
