// Faults around the real agent: a client that hangs in WM_COPYDATA, a
// preprocessor or converter that never exits or crashes, the log pulled away
// or locked, the main key deleted mid-job, and the kill event while the most
// jobs run that may run at once. A stuck job must hold only itself, and the
// agent must still end.
#include "reliability_fixture.h"

#include "agent/job_threads.h"

#include <algorithm>

namespace {

const wchar_t kOkClass[] = L"OrsantoFaultClient";
const wchar_t kHungClass[] = L"OrsantoHungClient";
const wchar_t kNobodyClass[] = L"OrsantoFaultNobody";
const wchar_t kFormat[] = L"Orsanto fault job path";
const DWORD kClipboardMessage = 0x8101;

// The identifiers broadcast so far, for a failure message.
std::string Reports(NotificationListener& listener)
{
    std::string text;
    for (const Notification& n : listener.Received())
        text += std::to_string(n.identifier) + "/" + std::to_string(n.code) + " ";
    return text;
}

class FaultTest : public ReliabilityTest {
protected:
    // An agent folder with the stand-ins, whose preprocessor holds a job as
    // long as "<job path>.hold" exists.
    std::wstring HoldFolder(const std::wstring& name)
    {
        std::wstring folder = MakeAgentFolder(
            name, {L"CustomRoutine.exe", L"progress.exe", L"orstdisp.exe", kClientProgram}, FolderProcesses::All);
        EXPECT_TRUE(WriteStandInSettings(folder, L"[CustomRoutine]\r\nHoldSuffix=.hold\r\n"));
        SetMainDword(L"Log", 1);
        SetMainDword(L"Message Mode", 1);
        return folder;
    }
    // The client that takes copy-data and clipboard jobs; records to ok.txt.
    bool StartOkClient(const std::wstring& folder)
    {
        return StartClient(folder,
                                 L"--class " + std::wstring(kOkClass) + L" --record " + folder + L"\\ok.txt"
                                     + L" --clipboard-format \"" + kFormat + L"\" --message "
                                     + std::to_wstring(kClipboardMessage),
                                 kOkClass);
    }
    void UseCopyData(const std::wstring& folder, const wchar_t* windowClass)
    {
        ConfigureDelivery(ORSANTO_TRANSFER_COPYDATA, folder + L"\\no-such-client.exe", windowClass, L"", 5);
    }
    void UseClipboard(const std::wstring& folder)
    {
        ConfigureDelivery(ORSANTO_TRANSFER_CLIPBOARD, folder + L"\\no-such-client.exe", kOkClass, kFormat,
                          kClipboardMessage);
    }
    std::wstring Job(const std::wstring& folder, int id)
    {
        std::wstring name = L"job" + std::to_wstring(id);
        return WriteJobFile(folder, name + L".ini", id, {folder + L"\\" + name + L".emf"});
    }
    bool Received(const std::wstring& folder, const wchar_t* record, int id, DWORD timeoutMs = 20000)
    {
        return WaitUntil(
            [&] {
                std::vector<int> ids = ReceivedJobIds(folder + L"\\" + record);
                return std::count(ids.begin(), ids.end(), id) > 0;
            },
            timeoutMs);
    }
    // Jobs 2, 3 and 4 reach the client by copy-data, clipboard and command line.
    void ExpectOtherJobsDelivered(const std::wstring& folder)
    {
        UseCopyData(folder, kOkClass);
        ASSERT_TRUE(HandOff(L"root", Job(folder, 2), PersonalEventName()));
        EXPECT_TRUE(Received(folder, L"ok.txt", 2)) << "copy-data to another window";
        UseClipboard(folder);
        ASSERT_TRUE(HandOff(L"Shared", Job(folder, 3), kSharedEventName));
        EXPECT_TRUE(Received(folder, L"ok.txt", 3)) << "clipboard";
        UseCommandLine(CommandLineClient(folder));
        ASSERT_TRUE(HandOff(L"root", Job(folder, 4), PersonalEventName()));
        EXPECT_TRUE(Received(folder, L"cl.txt", 4)) << "command line";
    }
};

TEST_F(FaultTest, ClientHangingInCopyDataHoldsOnlyItsJobAndTheKillStillEndsTheAgent)
{
    std::wstring folder = FaultFolder(L"fault-hung-client");
    AgentProcess agent = Start(folder);
    NotificationListener listener;
    ASSERT_TRUE(StartClient(
        folder, L"--class " + std::wstring(kHungClass) + L" --record " + folder + L"\\hung.txt --delay-ms 600000",
        kHungClass));
    ASSERT_TRUE(StartOkClient(folder));

    UseCopyData(folder, kHungClass);
    std::wstring stuck = Job(folder, 1);
    ASSERT_TRUE(HandOff(L"root", stuck, PersonalEventName()));
    ASSERT_TRUE(WaitUntil([&] { return !RecordLinesOf(folder + L"\\hung.txt", "copydata").empty(); }, 20000));
    // The client got the record and now never returns from it.
    ASSERT_EQ(0u, ReceivedJobIds(folder + L"\\hung.txt").size());

    ExpectOtherJobsDelivered(folder);
    EXPECT_TRUE(FileExists(stuck));
    EXPECT_TRUE(FileExists(folder + L"\\job1.emf"));
    EXPECT_EQ("", Reports(listener));
    ExpectQuickKill(agent);
}

// A preprocessor or converter that never exits holds its own job only.
TEST_F(FaultTest, AuxiliaryProgramThatNeverExitsHoldsOnlyItsJob)
{
    for (const wchar_t* program : {L"CustomRoutine.exe", L"orstdisp.exe"}) {
        SCOPED_TRACE(Utf8(program));
        std::wstring folder = FaultFolder(std::wstring(L"fault-never-exits-") + program);
        AgentProcess agent = Start(folder);
        NotificationListener listener;
        ASSERT_TRUE(StartOkClient(folder));

        UseCopyData(folder, kOkClass);
        std::wstring stuck = Job(folder, 1);
        std::wstring marker = stuck + L"." + std::wstring(program).substr(0, wcslen(program) - 4) + L".hang";
        WriteFileBytes(marker, "");
        const wchar_t* other = std::wstring(program) == L"orstdisp.exe" ? L"CustomRoutine.exe" : L"orstdisp.exe";
        ASSERT_TRUE(HandOff(L"root", stuck, PersonalEventName()));
        ASSERT_TRUE(WaitUntil([&] { return !StandInRecordsOf(folder, program, L"hang").empty(); }, 20000));
        DeleteFileW(marker.c_str());  // each later run of it finishes

        ExpectOtherJobsDelivered(folder);
        std::vector<int> received = ReceivedJobIds(folder + L"\\ok.txt");
        EXPECT_EQ(0, std::count(received.begin(), received.end(), 1));
        EXPECT_TRUE(FileExists(stuck));
        EXPECT_TRUE(FileExists(folder + L"\\job1.emf"));
        EXPECT_GE(StandInRecordsOf(folder, other, L"finished").size(), 3u);
        EXPECT_EQ("", Reports(listener));
        ExpectQuickKill(agent);
        EndProcessesIn(folder);
        CloseHandle(agent.process);
        agents_.clear();
        WaitUntil([] { return !EventExists(kKillEventName); }, 5000);
    }
}

// A converter that dies of an access violation: the job goes on to its
// client, as after any converter that has ended.
TEST_F(FaultTest, ConverterThatCrashesStillLetsItsJobBeDelivered)
{
    std::wstring folder = FaultFolder(L"fault-converter-crash");
    AgentProcess agent = Start(folder);
    NotificationListener listener;
    ASSERT_TRUE(StartOkClient(folder));
    UseCopyData(folder, kOkClass);

    std::wstring crashing = Job(folder, 1);
    WriteFileBytes(crashing + L".orstdisp.crash", "");
    ASSERT_TRUE(HandOff(L"root", crashing, PersonalEventName()));
    ASSERT_TRUE(Received(folder, L"ok.txt", 1));
    EXPECT_EQ(1u, StandInRecordsOf(folder, L"orstdisp.exe", L"crash").size());
    EXPECT_TRUE(StandInRecordsOf(folder, L"orstdisp.exe", L"finished").empty());
    EXPECT_TRUE(FileExists(crashing));

    ASSERT_TRUE(HandOff(L"root", Job(folder, 2), PersonalEventName()));
    ASSERT_TRUE(Received(folder, L"ok.txt", 2));
    EXPECT_EQ(2u, CountLog(L"Converter finished."));
    EXPECT_EQ("", Reports(listener));
    EXPECT_TRUE(IsRunning(agent));
}

// Another process deletes, renames, locks or opens the log while the agent
// runs: records may be dropped, but every job is delivered, the agent keeps
// running and what reaches a file is whole records.
TEST_F(FaultTest, LogDeletedRenamedOrLockedByAnotherProcess)
{
    std::wstring folder = FaultFolder(L"fault-log");
    const std::wstring renamed = std::wstring(kTestLogPath) + L".old";
    DeleteFileW(renamed.c_str());
    AgentProcess agent = Start(folder);
    NotificationListener listener;
    ASSERT_TRUE(StartOkClient(folder));
    UseCopyData(folder, kOkClass);
    ASSERT_TRUE(WaitForLog(L"Waiting for events."));

    struct Disturbance {
        const char* what;
        HANDLE (*apply)(const std::wstring& renamed);  // returns a handle to close afterwards, or null
    } disturbances[] = {
        {"deleted", [](const std::wstring&) -> HANDLE {
             DeleteFileW(kTestLogPath);
             return nullptr;
         }},
        {"renamed", [](const std::wstring& to) -> HANDLE {
             MoveFileW(kTestLogPath, to.c_str());
             return nullptr;
         }},
        {"opened without sharing", [](const std::wstring&) -> HANDLE {
             HANDLE file = CreateFileW(kTestLogPath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
             return file == INVALID_HANDLE_VALUE ? nullptr : file;
         }},
        {"locked", [](const std::wstring&) -> HANDLE {
             HANDLE file = CreateFileW(kTestLogPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
             if (file == INVALID_HANDLE_VALUE)
                 return nullptr;
             OVERLAPPED whole = {};
             LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole);
             return file;  // closing it releases the lock
         }},
    };
    int id = 1;
    for (const Disturbance& d : disturbances) {
        SCOPED_TRACE(d.what);
        HANDLE held = d.apply(renamed);
        ASSERT_TRUE(HandOff(L"root", Job(folder, id), PersonalEventName()));
        EXPECT_TRUE(Received(folder, L"ok.txt", id));
        ++id;
        ASSERT_TRUE(HandOff(L"Shared", Job(folder, id), kSharedEventName));
        EXPECT_TRUE(Received(folder, L"ok.txt", id));
        ++id;
        if (held != nullptr)
            CloseHandle(held);
        EXPECT_TRUE(IsRunning(agent));
    }
    ASSERT_TRUE(HandOff(L"root", Job(folder, id), PersonalEventName()));
    EXPECT_TRUE(Received(folder, L"ok.txt", id));

    std::vector<int> ids = ReceivedJobIds(folder + L"\\ok.txt");
    EXPECT_EQ(static_cast<size_t>(id), ids.size()) << "a job was delivered twice or lost";
    EXPECT_EQ("", Reports(listener));
    EXPECT_TRUE(StopAgent(&agents_.back(), 5000));

    // Whatever file the records went to holds whole records only.
    std::wstring bad;
    EXPECT_TRUE(LogRecordsWellFormed(&bad)) << Utf8(bad.substr(0, 200));
    if (FileExists(renamed)) {
        DeleteLog();
        ASSERT_TRUE(MoveFileW(renamed.c_str(), kTestLogPath));
        EXPECT_TRUE(LogRecordsWellFormed(&bad)) << "renamed log: " << Utf8(bad.substr(0, 200));
    }
}

// The main key vanishes while a preprocessor holds a job: that job was set up
// before and is delivered; the next signal finds no key (61446), a hand-off
// into a key without delivery settings is reported (112), and once the
// settings are back jobs flow again.
TEST_F(FaultTest, MainKeyDeletedWhileAPreprocessorHolds)
{
    std::wstring folder = HoldFolder(L"fault-key-deleted");
    AgentProcess agent = Start(folder);
    NotificationListener listener;
    UseCommandLine(CommandLineClient(folder));

    std::wstring held = Job(folder, 1);
    WriteFileBytes(held + L".hold", "");
    ASSERT_TRUE(HandOff(L"root", held, PersonalEventName()));
    ASSERT_TRUE(WaitForStandInRecord(folder, L"CustomRoutine.exe", L"started", held));
    DeleteMainKey();
    DeleteFileW((held + L".hold").c_str());
    EXPECT_TRUE(Received(folder, L"cl.txt", 1));
    EXPECT_TRUE(FileExists(held));

    ASSERT_TRUE(SignalEvent(PersonalEventName()));
    Notification n = {};
    ASSERT_TRUE(listener.WaitFor(61446, 10000, &n));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, static_cast<DWORD>(n.code));

    std::wstring unconfigured = Job(folder, 2);
    HandOff(L"root", unconfigured, PersonalEventName());  // creates the key with the value alone
    ASSERT_TRUE(listener.WaitFor(112));
    EXPECT_TRUE(WaitForDeletion(unconfigured));
    EXPECT_TRUE(FileExists(folder + L"\\job2.emf"));

    UseCommandLine(CommandLineClient(folder));
    ASSERT_TRUE(HandOff(L"root", Job(folder, 3), PersonalEventName()));
    EXPECT_TRUE(Received(folder, L"cl.txt", 3));
    EXPECT_EQ(2u, ReceivedJobIds(folder + L"\\cl.txt").size());
    EXPECT_TRUE(IsRunning(agent));
}

// As many jobs as may run at once are held in their preprocessor and one
// more waits for a job to end; the kill ends the agent at once and every
// job keeps its files.
TEST_F(FaultTest, KillWhileTheMostJobsRunAndOneWaitsEndsTheAgentAndLeavesTheirFiles)
{
    std::wstring folder = HoldFolder(L"fault-kill-most");
    AgentProcess agent = Start(folder);
    UseCommandLine(CommandLineClient(folder));

    const int kRunning = static_cast<int>(kJobLimit);
    std::vector<std::wstring> jobs;
    for (int id = 1; id <= kRunning + 1; ++id) {
        jobs.push_back(Job(folder, id));
        WriteFileBytes(jobs.back() + L".hold", "");
        // As the printer side does: one hand-off value at a time.
        ASSERT_TRUE(
            HandOff(id % 2 ? L"root" : L"Shared", jobs.back(), id % 2 ? PersonalEventName() : kSharedEventName));
        bool taken = WaitUntil([&] { return !MainValueExists(L"root") && !MainValueExists(L"Shared"); },
                               id <= kRunning ? 10000 : 2000);
        ASSERT_EQ(id <= kRunning, taken) << id;
    }
    ASSERT_TRUE(WaitUntil(
        [&] { return StandInRecordsOf(folder, L"CustomRoutine.exe", L"started").size() == jobs.size() - 1; },
        60000));

    ExpectQuickKill(agent);
    for (int id = 1; id <= kRunning + 1; ++id) {
        EXPECT_TRUE(FileExists(jobs[id - 1])) << id;
        EXPECT_TRUE(FileExists(folder + L"\\job" + std::to_wstring(id) + L".emf")) << id;
    }
    EXPECT_TRUE(ReadRecordLines(folder + L"\\cl.txt").empty());
}

}  // namespace
