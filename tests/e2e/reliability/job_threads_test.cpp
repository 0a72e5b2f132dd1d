// The agent's job threads under back-to-back and overlapping jobs: every job
// is delivered exactly once, a thread that has run a job waits for the next
// and runs it, the threads kept waiting end in the quiet, the kill event
// ends the agent while several threads wait for jobs, jobs beyond the limit
// wait for one to end, one box per report is shown at a time and a thread
// that showed a box ends after its job.
#include "reliability_fixture.h"

#include "agent/job_threads.h"

#include <algorithm>
#include <set>
#include <thread>

namespace {

const wchar_t kThreadsClientClass[] = L"OrsantoThreadsClient";
constexpr DWORD kSettleMs = 500;  // longer than a waiting thread lingers beside another
constexpr DWORD kSettleTimeoutMs = 15000;
constexpr DWORD kAfterSendMs = 200;  // well within the second a thread waits for the next job
// Once every job has arrived, how long a test watches for a job delivered
// twice before it asserts that none was.
constexpr DWORD kSecondDeliveryQuietMs = 500;

class JobThreadTest : public ReliabilityTest {
protected:
    void SetUp() override
    {
        ReliabilityTest::SetUp();
        // No auxiliary programs: each job reports 61456 (broadcast in message
        // mode), deletes its job file and is delivered, in a few milliseconds.
        folder_ = MakeAgentFolder(L"job-threads", {kClientProgram, L"orsanto-print.exe"}, FolderProcesses::All);
        jobs_ = folder_ + L"\\jobs";
        record_ = folder_ + L"\\received.txt";
        CreateDirectoryW(jobs_.c_str(), nullptr);
        SetMainDword(L"Log", 1);
        SetMainDword(L"Message Mode", 1);
        ConfigureDelivery(ORSANTO_TRANSFER_COPYDATA, folder_ + L"\\no-such-client.exe", kThreadsClientClass, L"", 7);
    }

    // The test client; delayMs: how long it holds each record's sender.
    bool StartThreadsClient(DWORD delayMs)
    {
        return StartClient(folder_,
                           L"--class " + std::wstring(kThreadsClientClass) + L" --record " + record_
                               + L" --delay-ms " + std::to_wstring(delayMs),
                           kThreadsClientClass);
    }

    std::wstring PrintProgram() const { return folder_ + L"\\orsanto-print.exe"; }

    // orsanto-print for count jobs, each handed over the moment the agent
    // has taken the one before.
    std::wstring PrintArguments(int count)
    {
        std::wstring arguments = L"--jobs " + std::to_wstring(count) + L" --job-id " + std::to_wstring(nextId_)
            + L" --pages 1 --timeout 60000 --folder " + jobs_;
        nextId_ += count;
        return arguments;
    }

    // Prints count jobs; the paths the client is to receive.
    std::vector<std::wstring> Print(int count)
    {
        std::string output;
        EXPECT_EQ(0, RunProgram(L"\"" + PrintProgram() + L"\" " + PrintArguments(count), &output, 300000))
            << output;
        std::vector<std::wstring> paths;
        for (const PrintedJob& job : PrintedJobs(output))
            paths.push_back(job.path);
        return paths;
    }

    std::multiset<std::wstring> Delivered() const { return ReceivedJobPaths(record_); }

    bool AllReceived(size_t count, DWORD timeoutMs = 60000)
    {
        return WaitUntil([&] { return Delivered().size() >= count; }, timeoutMs);
    }

    // Hands a job over (held in its converter while "<job>.hold" exists when
    // held) and waits until the agent has taken its hand-off value; the job
    // file's path.
    std::wstring HandOver(const std::wstring& name, bool held, bool* taken)
    {
        std::wstring job = WriteJobFile(jobs_, name + L".ini", nextId_++);
        if (held)
            WriteFileBytes(job + L".hold", "");
        *taken = HandOffPersonal(job) && WaitUntil([] { return !MainValueExists(UserName().c_str()); }, 10000);
        return job;
    }

    std::set<DWORD> SettledThreads(const AgentProcess& agent)
    {
        return SettledThreadIds(agent.processId, kSettleMs, kSettleTimeoutMs);
    }

    std::wstring folder_;
    std::wstring jobs_;
    std::wstring record_;
    int nextId_ = 1;
};

}  // namespace

TEST_F(JobThreadTest, BackToBackJobsAreEachDeliveredOnceAndTheThreadsSettle)
{
    ASSERT_TRUE(StartThreadsClient(0));
    AgentProcess agent = Start(folder_);
    // The first job opens what the agent keeps open from then on.
    std::vector<std::wstring> printed = Print(1);
    ASSERT_TRUE(AllReceived(1));
    ASSERT_TRUE(WaitForThreads(agent.processId, 1, kSettleTimeoutMs));
    DWORD restHandles = SettledHandleCount(agent);

    const size_t kJobs = 60;
    for (const std::wstring& path : Print(static_cast<int>(kJobs)))
        printed.push_back(path);
    ASSERT_EQ(kJobs + 1, printed.size());
    ASSERT_TRUE(AllReceived(kJobs + 1));
    Sleep(kSecondDeliveryQuietMs);

    std::multiset<std::wstring> delivered = Delivered();
    EXPECT_EQ(printed.size(), delivered.size());
    for (const std::wstring& path : printed)
        EXPECT_EQ(1u, delivered.count(path)) << Utf8(path);
    EXPECT_EQ(printed.size(), CountLog(L"New print job received. Start processing thread."));
    EXPECT_EQ(printed.size(), CountLog(L"Processing thread started."));
    EXPECT_EQ(printed.size(), CountLog(L"Sending WM_COPYDATA."));

    // Once quiet, the threads kept for the next job end and their handles
    // are closed: only the main thread is left.
    EXPECT_TRUE(WaitForThreads(agent.processId, 1, kSettleTimeoutMs));
    EXPECT_EQ(restHandles, SettledHandleCount(agent));
    EXPECT_TRUE(IsRunning(agent));
}

// Jobs one after the other, each handed over once the one before has
// arrived: all run on the thread that ran the first, and no other thread
// appears meanwhile.
TEST_F(JobThreadTest, AThreadThatRanAJobWaitsForTheNextAndRunsIt)
{
    ASSERT_TRUE(StartThreadsClient(0));
    AgentProcess agent = Start(folder_);
    ASSERT_EQ(1u, SettledThreads(agent).size()) << "only the main thread at rest";
    bool taken = false;
    HandOver(L"first", false, &taken);
    ASSERT_TRUE(taken);
    ASSERT_TRUE(AllReceived(1));
    // The main thread and the thread that ran the job, waiting for the next.
    std::set<DWORD> kept = ThreadIds(agent.processId);
    ASSERT_EQ(2u, kept.size());

    volatile LONG sampling = 1;
    std::set<DWORD> seen;
    std::thread sampler([&] {
        while (sampling != 0) {
            for (DWORD id : ThreadIds(agent.processId))
                seen.insert(id);
        }
    });
    for (size_t job = 2; job <= 6; ++job) {
        HandOver(L"next" + std::to_wstring(job), false, &taken);
        if (!taken || !AllReceived(job)) {
            ADD_FAILURE() << "job " << job << " was not delivered";
            break;
        }
        // The thread goes on after the send (the window brought forward, the
        // purge); a job handed over meanwhile rightly gets a thread of its own.
        Sleep(kAfterSendMs);
    }
    InterlockedExchange(&sampling, 0);
    sampler.join();
    EXPECT_EQ(kept, seen) << "a job did not run on the thread kept from the job before";
}

TEST_F(JobThreadTest, OverlappingJobsEachHaveAThreadAndTheThreadsSettleBack)
{
    // The client holds each sender: every job waits in its send while the
    // next ones are handed over.
    ASSERT_TRUE(StartThreadsClient(300));
    AgentProcess agent = Start(folder_);
    size_t restThreads = SettledThreads(agent).size();

    const size_t kJobs = 12;
    PROCESS_INFORMATION print;
    ASSERT_TRUE(StartProcess(PrintProgram(), PrintArguments(static_cast<int>(kJobs)), &print));
    size_t peak = 0;
    while (WaitForSingleObject(print.hProcess, 10) == WAIT_TIMEOUT)
        peak = std::max(peak, ThreadIds(agent.processId).size());
    DWORD printCode = 1;
    GetExitCodeProcess(print.hProcess, &printCode);
    CloseHandle(print.hThread);
    CloseHandle(print.hProcess);
    EXPECT_EQ(0u, printCode);
    // Every job was taken over while the first were still held by the client.
    EXPECT_LT(Delivered().size(), kJobs);
    ASSERT_TRUE(AllReceived(kJobs));
    Sleep(kSecondDeliveryQuietMs);
    EXPECT_EQ(kJobs, Delivered().size());

    // No more threads than jobs in flight, and none kept once quiet.
    EXPECT_GT(peak, restThreads);
    EXPECT_LE(peak, restThreads + kJobs);
    EXPECT_TRUE(WaitForThreads(agent.processId, static_cast<DWORD>(restThreads), kSettleTimeoutMs));
}

TEST_F(JobThreadTest, KillEndsTheAgentWhileSeveralThreadsWaitForJobs)
{
    // Each job is held in its converter until its ".hold" file goes: the
    // jobs then end together and their threads all wait for the next job.
    ASSERT_TRUE(CopyProgram(folder_, L"orstdisp.exe"));
    ASSERT_TRUE(WriteStandInSettings(folder_, L"[orstdisp]\r\nHoldSuffix=.hold\r\n"));
    ASSERT_TRUE(StartThreadsClient(0));
    AgentProcess agent = Start(folder_);
    size_t restThreads = SettledThreads(agent).size();
    const size_t kJobs = 6;
    std::vector<std::wstring> holds;
    for (size_t i = 0; i < kJobs; ++i) {
        std::wstring job = WriteJobFile(jobs_, L"held" + std::to_wstring(i) + L".ini", static_cast<int>(i + 1));
        holds.push_back(job + L".hold");
        ASSERT_TRUE(WriteFileBytes(holds.back(), ""));
        ASSERT_TRUE(HandOffPersonal(job));
        ASSERT_TRUE(WaitUntil([] { return !MainValueExists(UserName().c_str()); }, 10000)) << i;
    }
    ASSERT_TRUE(WaitUntil([&] { return StandInRecordsOf(folder_, L"orstdisp.exe", L"started").size() == kJobs; },
                          30000));
    const std::set<DWORD> inJobs = ThreadIds(agent.processId);
    for (const std::wstring& hold : holds)
        DeleteFileW(hold.c_str());
    ASSERT_TRUE(AllReceived(kJobs, 30000));
    ASSERT_TRUE(WaitUntil([&] { return CountLog(L"Sending WM_COPYDATA.") == kJobs; }, 5000));
    // Back from their jobs, the threads wait for the next; a thread waiting
    // below another lingers only briefly (kIdleJobThreadLinger), then ends.
    // The first of them to end shows that the threads have reached their wait.
    auto aThreadEnded = [&] {
        std::set<DWORD> now = ThreadIds(agent.processId);
        return std::any_of(inJobs.begin(), inJobs.end(), [&](DWORD id) { return now.count(id) == 0; });
    };
    ASSERT_TRUE(WaitUntil(aThreadEnded, 10000)) << "no thread went back to wait for a job";
    size_t threads = ThreadIds(agent.processId).size();
    ExpectQuickKill(agent);
    // What the kill met: threads beside the main one, waiting for jobs.
    EXPECT_GT(threads, restThreads);
}

// Jobs beyond the limit are not lost: the signal waits, still set, with its
// hand-off value untaken, until a job ends; then it is served once. The kill
// still ends the agent at once while a signal waits at the limit.
TEST_F(JobThreadTest, AJobBeyondTheLimitWaitsForAJobToEndAndTheKillStillEndsTheAgent)
{
    ASSERT_TRUE(CopyProgram(folder_, L"orstdisp.exe"));
    ASSERT_TRUE(WriteStandInSettings(folder_, L"[orstdisp]\r\nHoldSuffix=.hold\r\n"));
    ASSERT_TRUE(StartThreadsClient(0));
    AgentProcess agent = Start(folder_);
    std::vector<std::wstring> held;
    for (size_t i = 0; i < kJobLimit; ++i) {
        bool taken = false;
        held.push_back(HandOver(L"held" + std::to_wstring(i), true, &taken));
        ASSERT_TRUE(taken) << i;
    }
    auto convertersStarted = [&] { return StandInRecordsOf(folder_, L"orstdisp.exe", L"started").size(); };
    ASSERT_TRUE(WaitUntil([&] { return convertersStarted() == kJobLimit; }, 60000));

    bool taken = false;
    std::wstring waiting = HandOver(L"beyond", false, &taken);
    EXPECT_FALSE(taken) << "a job beyond the limit was taken over";
    EXPECT_EQ(kJobLimit, convertersStarted());
    EXPECT_EQ(kJobLimit, CountLog(L"New print job received. Start processing thread."));

    // One held job ends: the waiting one is taken over and delivered once.
    DeleteFileW((held[0] + L".hold").c_str());
    ASSERT_TRUE(WaitUntil([] { return !MainValueExists(UserName().c_str()); }, 10000));
    ASSERT_TRUE(AllReceived(2, 20000));
    Sleep(kSecondDeliveryQuietMs);
    std::multiset<std::wstring> delivered = Delivered();
    EXPECT_EQ(2u, delivered.size());
    EXPECT_EQ(1u, delivered.count(held[0]));
    EXPECT_EQ(1u, delivered.count(waiting));

    // At the limit again, with a signal waiting: the kill ends the agent.
    held.push_back(HandOver(L"refill", true, &taken));
    ASSERT_TRUE(taken);
    ASSERT_TRUE(WaitUntil([&] { return convertersStarted() == kJobLimit + 2; }, 20000));
    HandOver(L"beyond-again", false, &taken);
    EXPECT_FALSE(taken);
    ExpectQuickKill(agent);
    for (const std::wstring& job : held)
        DeleteFileW((job + L".hold").c_str());
}

namespace {

// The agent's box whose text begins with start, or null.
HWND BoxStartingWith(const std::wstring& start)
{
    for (HWND box : MessageBoxes()) {
        wchar_t text[2048] = L"";
        GetDlgItemTextW(box, 0xFFFF, text, ARRAYSIZE(text));
        if (std::wstring(text).compare(0, start.size(), start) == 0)
            return box;
    }
    return nullptr;
}

DWORD ThreadOf(HWND window)
{
    return GetWindowThreadProcessId(window, nullptr);
}

}  // namespace

// Any account can signal the print events: a report whose box is on screen
// is logged but not shown again, and its thread goes on; boxes of other
// reports are shown beside it. The thread that showed a box ends after its
// job, so that the next job runs with a fresh keyboard state.
TEST_F(JobThreadTest, OneBoxPerReportAtATimeAndAThreadThatShowedABoxEnds)
{
    const std::wstring inaccessible = L"Target application is inaccessible.";
    SetMainDword(L"Message Mode", 0);
    ASSERT_TRUE(CopyProgram(folder_, L"orstdisp.exe"));  // no 61456 box before the delivery
    AgentProcess agent = Start(folder_);
    bool taken = false;
    HandOver(L"first", false, &taken);
    ASSERT_TRUE(taken);
    ASSERT_TRUE(WaitForMessageBoxes(1));
    HWND first = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (first = BoxStartingWith(inaccessible)) != nullptr; }, 5000));
    DWORD firstThread = ThreadOf(first);

    HandOver(L"second", false, &taken);
    ASSERT_TRUE(taken);
    ASSERT_TRUE(WaitUntil([&] { return CountLog(inaccessible) == 2; }, 10000));
    Sleep(kQuietWindowMs);
    EXPECT_EQ(1u, MessageBoxes().size()) << "a second box of 61447";
    // Another report (61445: a signal without a hand-off value) shows its box
    // beside the first.
    ASSERT_TRUE(SignalEvent(PersonalEventName()));
    EXPECT_TRUE(WaitUntil([&] { return BoxStartingWith(L"Failed to get print job info.") != nullptr; }, 10000));
    EXPECT_EQ(2u, MessageBoxes().size());

    // Closed, the box's thread ends; the next 61447 shows its box again.
    PostMessageW(first, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(WaitUntil([&] { return ThreadIds(agent.processId).count(firstThread) == 0; }, 10000))
        << "the thread that showed the box waits for the next job";
    HandOver(L"third", false, &taken);
    ASSERT_TRUE(taken);
    HWND third = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (third = BoxStartingWith(inaccessible)) != nullptr; }, 10000));
    EXPECT_NE(firstThread, ThreadOf(third));
    EXPECT_EQ(3u, CountLog(inaccessible));
}
