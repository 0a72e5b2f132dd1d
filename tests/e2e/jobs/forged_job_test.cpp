// Forged hand-offs end to end. Any account that may set values in the main
// key can name any file in another user's hand-off value (or "SYSTEM", or
// "Shared") and signal the event. On the failure paths that delete a job's
// files, the real agent deletes only what is the printer side's: the user's
// own files stay, a real job's files go as before, and a file put in the
// job file's place after the take-over stays.
#include "job_fixture.h"

#include <functional>

#include "support/unix_side.h"

namespace {

// A failure whose clean-up deletes the job description file.
struct FailureCase {
    const char* what;
    UINT report;
    bool emfFilesDeleted;  // the EMF files it lists go too
};
const FailureCase kNoConverter = {"no converter", 61456, false};
const FailureCase kNoWindowName = {"clipboard delivery without a window name", 111, false};
const FailureCase kNoClient = {"no client application", 112, false};
const FailureCase kClipboardWindowMissing = {"clipboard target window missing", 61447, true};

const wchar_t kNoSectionLog[] = L"Not deleted: the job description file has no \"Document\" or \"EMF\" section: ";
const wchar_t kNoEmfHeaderLog[] = L"Not deleted: the EMF file has no EMF header: ";
const wchar_t kNotTheOneLog[] = L"Not deleted: the file is not the one the job was taken with: ";

// Where a hand-off comes from.
struct Sender {
    const wchar_t* value;
    bool shared;
};
const Sender kSenders[] = {{L"root", false}, {L"SYSTEM", false}, {L"Shared", true}};

// What one job must leave: files deleted, files kept, log lines.
struct Outcome {
    std::vector<std::wstring> deleted;
    std::vector<std::wstring> kept;
    std::vector<std::wstring> logged;
};

class ForgedJobTest : public JobTest {
protected:
    // An agent in message mode whose every job ends in failure.
    void StartFailingAgent(const FailureCase& failure)
    {
        bool converter = failure.report != kNoConverter.report;
        folder_ = MakeJobFolder(L"forged", converter ? std::initializer_list<const wchar_t*>{L"orstdisp.exe"}
                                                     : std::initializer_list<const wchar_t*>{});
        user_ = MakeTestFolder(L"forged-user-documents");
        Track(user_);
        SetMainDword(L"Message Mode", 1);
        SetMainDword(L"Log", 1);
        SetMainString(L"Client Application", failure.report == kNoClient.report ? L"" : folder_ + L"\\client.exe");
        SetMainDword(L"Transfer Mode", failure.report == kNoConverter.report ? 0 : 2);
        if (failure.report == kClipboardWindowMissing.report) {
            SetMainString(L"Target Window Class", L"Orsanto test: no such window");
            SetMainString(L"Clipboard Format", L"Orsanto test format");
        }
        Start(folder_);
    }

    // Hands jobPath over from sender and waits until the job has ended as
    // outcome says.
    void HandOverAndCheck(const NotificationListener& listener, const FailureCase& failure, const Sender& sender,
                          const std::wstring& jobPath, const Outcome& outcome)
    {
        SCOPED_TRACE(Utf8(sender.value) + " " + Utf8(jobPath));
        ++jobs_;
        ASSERT_TRUE(HandOff(sender.value, jobPath, sender.shared ? kSharedEventName : PersonalEventName()));
        ASSERT_TRUE(listener.WaitForCount(failure.report, jobs_, 30000));
        // The log line or the deletion comes after the decision: only then
        // is what stays known to stay.
        for (const std::wstring& line : outcome.logged)
            EXPECT_TRUE(WaitForLog(line)) << Utf8(line);
        for (const std::wstring& path : outcome.deleted)
            EXPECT_TRUE(WaitForDeletion(path)) << Utf8(path);
        for (const std::wstring& path : outcome.kept)
            EXPECT_TRUE(FileExists(path)) << Utf8(path);
        EXPECT_FALSE(MainValueExists(sender.value));
    }

    // The user's files named by every sender, and a real job of the
    // printer side's in the same failure.
    void RunForgedTable(const FailureCase& failure)
    {
        SCOPED_TRACE(failure.what);
        StartFailingAgent(failure);
        NotificationListener listener;
        int n = 0;
        for (const Sender& sender : kSenders) {
            std::wstring id = std::to_wstring(++n);
            std::wstring thesis = user_ + L"\\thesis" + id + L".docx";
            ASSERT_TRUE(WriteFileBytes(thesis, std::string("PK\x03\x04\x14\x00\x06\x00", 8) + "word/document.xml"));
            HandOverAndCheck(listener, failure, sender, thesis, {{}, {thesis}, {kNoSectionLog + thesis}});

            std::wstring settings = user_ + L"\\settings" + id + L".ini";
            ASSERT_TRUE(WriteFileText(settings, L"[Settings]\r\nTheme=dark\r\n[Recent]\r\nFile1=" + thesis + L"\r\n"));
            HandOverAndCheck(listener, failure, sender, settings, {{}, {settings}, {kNoSectionLog + settings}});

            // An "EMF" section makes a job description file of it; the files
            // it lists are no EMF files and stay.
            std::wstring notes = user_ + L"\\notes" + id + L".txt";
            std::wstring photo = user_ + L"\\photo" + id + L".jpg";
            ASSERT_TRUE(WriteFileBytes(notes, "my notes"));
            ASSERT_TRUE(WriteFileBytes(photo, "\xFF\xD8\xFF\xE0 a photo"));
            std::wstring list = user_ + L"\\list" + id + L".ini";
            ASSERT_TRUE(WriteFileText(list, L"[EMF]\r\nCount=2\r\nFile0=" + notes + L"\r\nFile1=" + photo + L"\r\n"));
            Outcome listed = {{list}, {notes, photo}, {}};
            if (failure.emfFilesDeleted)
                listed.logged = {kNoEmfHeaderLog + notes, kNoEmfHeaderLog + photo};
            HandOverAndCheck(listener, failure, sender, list, listed);

            std::vector<std::wstring> pages = {folder_ + L"\\job" + id + L"-page1.emf",
                                               folder_ + L"\\job" + id + L"-page2.emf"};
            std::wstring job = WriteJobFile(folder_, L"job" + id + L".ini", n, pages);
            ASSERT_FALSE(job.empty());
            Outcome real = {{job}, {}, {}};
            std::vector<std::wstring>& pagesEnd = failure.emfFilesDeleted ? real.deleted : real.kept;
            pagesEnd.insert(pagesEnd.end(), pages.begin(), pages.end());
            HandOverAndCheck(listener, failure, sender, job, real);
        }
        EXPECT_TRUE(IsRunning(agents_.back()));
    }

    std::wstring folder_;
    std::wstring user_;
    size_t jobs_ = 0;
};

TEST_F(ForgedJobTest, WithoutAConverterOnlyTheJobFileOfThePrinterSideIsDeleted)
{
    RunForgedTable(kNoConverter);
}

TEST_F(ForgedJobTest, WithoutAWindowNameOnlyTheJobFileOfThePrinterSideIsDeleted)
{
    RunForgedTable(kNoWindowName);
}

TEST_F(ForgedJobTest, WithoutAClientOnlyTheJobFileOfThePrinterSideIsDeleted)
{
    RunForgedTable(kNoClient);
}

TEST_F(ForgedJobTest, AFailedClipboardDeliveryDeletesOnlyTheFilesOfThePrinterSide)
{
    RunForgedTable(kClipboardWindowMissing);
}

// Puts a Unix link to target in place of path, which is renamed to
// "<path>.taken". The link takes the path's place in one step (renameat2's
// exchange, number 316 on x86-64 Linux), so that a program waiting on a file
// under path never finds path missing in between. Wine follows a Unix
// symbolic link wherever it lies, as Windows follows a link or junction on
// the way to a file, but renames the link's target where rename(2) renames
// the link: so links are made and put in place on Unix.
bool SwapForUnixLink(const std::wstring& path, const std::wstring& target)
{
    std::wstring unixPath = UnixPath(path);
    std::wstring unixTarget = UnixPath(target);
    if (unixPath.empty() || unixTarget.empty())
        return false;
    std::wstring link = unixPath + L".link";
    return RunUnixCommands(L"ln -s " + unixTarget + L" " + link
                               + L" && perl -e 'syscall(316, -100, $ARGV[0], -100, $ARGV[1], 2) == 0 or exit 1' "
                               + link + L" " + unixPath + L" && mv " + link + L" " + unixPath + L".taken",
                           path + L".swapped");
}

// Between the take-over and the clean-up, the job description file's path
// comes to name another file: the clean-up keeps it, and the file taken.
TEST_F(ForgedJobTest, AFileSwappedInAfterTheTakeOverIsNotDeleted)
{
    // The preprocessor holds each job while "<job>.hold" exists; without a
    // converter the job's clean-up then deletes its job description file.
    folder_ = MakeJobFolder(L"swapped", {L"CustomRoutine.exe"});
    user_ = MakeTestFolder(L"swapped-user-documents");
    Track(user_);
    ASSERT_TRUE(WriteStandInSettings(folder_, L"[CustomRoutine]\r\nHoldSuffix=.hold\r\n"));
    UseCommandLine(folder_ + L"\\client.exe");
    SetMainDword(L"Message Mode", 1);
    SetMainDword(L"Log", 1);
    Start(folder_);
    NotificationListener listener;

    // Each swap is given the job's folder and file, and a folder of the
    // user's with a file of the same name that looks like a job of its own.
    struct Swap {
        const char* what;
        bool swapped;
        std::function<bool(const std::wstring& jobs, const std::wstring& job, const std::wstring& user)> run;
    } swaps[] = {
        {"nothing swapped", false, [](const std::wstring&, const std::wstring&, const std::wstring&) { return true; }},
        {"another file at the same path", true,
         [](const std::wstring& jobs, const std::wstring& job, const std::wstring&) {
             return MoveFileW(job.c_str(), (job + L".taken").c_str())
                 && !WriteJobFile(jobs, L"job.ini", 99).empty();
         }},
        {"a link to the user's file at the same path", true,
         [](const std::wstring&, const std::wstring& job, const std::wstring& user) {
             return SwapForUnixLink(job, user + L"\\job.ini");
         }},
        {"the job's folder swapped for a link to the user's folder", true,
         [](const std::wstring& jobs, const std::wstring&, const std::wstring& user) {
             // The hold seen through the link keeps the job waiting.
             return WriteFileBytes(user + L"\\job.ini.hold", "") && SwapForUnixLink(jobs, user);
         }},
    };
    int n = 0;
    for (const Swap& swap : swaps) {
        SCOPED_TRACE(swap.what);
        std::wstring id = std::to_wstring(++n);
        std::wstring jobs = folder_ + L"\\jobs" + id;
        std::wstring user = user_ + L"\\documents" + id;
        ASSERT_TRUE(CreateDirectoryW(jobs.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW(user.c_str(), nullptr));
        std::wstring job = WriteJobFile(jobs, L"job.ini", n);
        std::wstring usersFile = WriteJobFile(user, L"job.ini", 90 + n);
        ASSERT_FALSE(job.empty() || usersFile.empty());
        std::wstring hold = job + L".hold";
        ASSERT_TRUE(WriteFileBytes(hold, ""));

        ASSERT_TRUE(HandOffPersonal(job));
        ASSERT_TRUE(WaitForStandInRecord(folder_, L"CustomRoutine.exe", L"started", job));
        if (!swap.run(jobs, job, user)) {
            DeleteFileW(hold.c_str());
            ADD_FAILURE() << "the swap could not be made here";
            continue;
        }
        DeleteFileW(hold.c_str());  // through the link, where there is one
        ASSERT_TRUE(listener.WaitForCount(61456, n, 30000));
        if (!swap.swapped) {
            EXPECT_TRUE(WaitForDeletion(job));
            continue;
        }
        EXPECT_TRUE(WaitForLog(kNotTheOneLog + job));
        EXPECT_TRUE(FileExists(job)) << "what was put in its place";
        EXPECT_TRUE(FileExists(usersFile));
        EXPECT_TRUE(FileExists(job + L".taken") || FileExists(jobs + L".taken\\job.ini")) << "the job taken";
    }
}

// A link on the hand-off value's path leads into the pinned job folder when
// the agent looks, and elsewhere once the look has passed: every later step
// (the auxiliary programs, the client, the clean-up and its page list) uses
// the file the look saw, by its final path, and never reaches the other.
TEST_F(ForgedJobTest, EveryStepAfterTheLookUsesTheFileItSaw)
{
    folder_ = MakeJobFolder(L"relinked");
    ASSERT_TRUE(WriteStandInSettings(folder_, L"[CustomRoutine]\r\nHoldSuffix=.hold\r\n"));
    std::wstring jobs = folder_ + L"\\jobs";
    std::wstring evil = folder_ + L"\\evil";
    std::wstring fake = evil + L"\\fake";
    for (const std::wstring& path : {jobs, evil, fake})
        ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
    ASSERT_TRUE(SetPolicyString(L"Job Folder", jobs));
    SetMainDword(L"Message Mode", 1);
    SetMainDword(L"Log", 1);
    SetMainString(L"Client Application", folder_ + L"\\client.exe");
    Start(folder_);
    NotificationListener listener;

    struct Mode {
        const char* what;
        DWORD transferMode;
        UINT report;  // 0: delivered
    } modes[] = {
        {"delivered on the command line", 0, 0},
        {"a failed clipboard delivery, whose clean-up deletes the pages", 2, 61447},
    };
    int n = 0;
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.what);
        SetMainDword(L"Transfer Mode", mode.transferMode);
        SetMainString(L"Target Window Class", mode.transferMode == 2 ? L"Orsanto test: no such window" : L"");
        SetMainString(L"Clipboard Format", L"Orsanto test format");
        std::wstring name = L"job" + std::to_wstring(++n);
        std::wstring page = jobs + L"\\" + name + L"-page.emf";
        std::wstring fakePage = fake + L"\\" + name + L"-page.emf";
        std::wstring job = WriteJobFile(jobs, name + L".ini", 10 + n, {page});
        std::wstring fakeJob = WriteJobFile(fake, name + L".ini", 90 + n, {fakePage});
        ASSERT_FALSE(job.empty() || fakeJob.empty());
        std::wstring hold = job + L".hold";
        ASSERT_TRUE(WriteFileBytes(hold, ""));
        std::wstring link = evil + L"\\j" + std::to_wstring(n);
        ASSERT_TRUE(RunUnixCommands(L"ln -s " + UnixPath(jobs) + L" " + UnixPath(link), link + L".made"));
        std::wstring value = link + L"\\" + name + L".ini";

        ASSERT_TRUE(HandOffPersonal(value));
        ASSERT_TRUE(WaitForStandInRecord(folder_, L"CustomRoutine.exe", L"started", job)) << "the final path";
        ASSERT_TRUE(RunUnixCommands(L"ln -sfn " + UnixPath(fake) + L" " + UnixPath(link), link + L".moved"));
        ASSERT_TRUE(FileExists(value) && ReadFileBytes(value) == ReadFileBytes(fakeJob)) << "the link leads elsewhere";
        DeleteFileW(hold.c_str());

        if (mode.report == 0) {
            EXPECT_TRUE(WaitForClient(folder_, job));
        } else {
            EXPECT_TRUE(listener.WaitForCount(mode.report, 1, 30000));
            EXPECT_TRUE(WaitForDeletion(page));
            EXPECT_TRUE(WaitForDeletion(job));
        }
        EXPECT_TRUE(WaitForLog(L"The job description file " + value + L" is taken as " + job));
        EXPECT_TRUE(WaitForLog(L"Print job info successfully retrieved. JobID=" + std::to_wstring(10 + n)));
        EXPECT_TRUE(WaitForStandInRecord(folder_, L"orstdisp.exe", L"finished", job));
        EXPECT_TRUE(WaitForStandInRecord(folder_, L"progress.exe", L"started", job));
        for (const wchar_t* program : {L"CustomRoutine.exe", L"progress.exe", L"orstdisp.exe", L"client.exe"}) {
            for (const StandInRecord& record : ReadStandInRecords(folder_, program))
                EXPECT_NE(value, record.argument) << Utf8(program) << " was handed the value's path";
        }
        EXPECT_TRUE(FileExists(fakeJob));
        EXPECT_TRUE(FileExists(fakePage));
    }
}

}  // namespace
