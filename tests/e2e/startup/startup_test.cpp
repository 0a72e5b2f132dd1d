// Start-up, job threads, single instance and shutdown of the real agent.
#include "agent_test_util.h"

#include <sddl.h>

#include <algorithm>
#include <set>
#include <thread>

using StartupTest = AgentCoreTest;

TEST_F(StartupTest, LogsStartWaitsAndEndsOnTheKillEvent)
{
    SetMainDword(L"Log", 1);
    std::wstring folder = MakeAgentFolder(L"startup");
    AgentProcess agent = Start(folder);
    ASSERT_TRUE(IsRunning(agent));
    ASSERT_TRUE(WaitForLog(L"Waiting for events."));
    EXPECT_TRUE(LogHasByteOrderMark());
    EXPECT_TRUE(StopAgent(&agents_.back(), 3000));
    std::vector<std::wstring> records = ReadLogRecords();
    std::vector<std::wstring> expected = {L"Agent started.", L"Waiting for events.", L"Suicide.", L"Agent exits."};
    EXPECT_EQ(expected, records);
}

TEST_F(StartupTest, CreatesTheThreeEventsWithModernNames)
{
    std::wstring folder = MakeAgentFolder(L"startup-events");
    AgentProcess agent = Start(folder);
    ASSERT_TRUE(IsRunning(agent));
    EXPECT_TRUE(EventExists(PersonalEventName()));
    EXPECT_EQ(L"Global\\" + UserName() + L"_Orsanto_printevent_SESSION1", PersonalEventName());
    EXPECT_TRUE(EventExists(kSharedEvent));
    EXPECT_TRUE(EventExists(kKillEvent));
    EXPECT_FALSE(EventExists(kLegacyPrintEvent));
    EXPECT_FALSE(EventExists(kLegacySharedEvent));
    EXPECT_FALSE(EventExists(kLegacyKillEvent));
}

TEST_F(StartupTest, MissingMainKeyMeansNoLogAndNoMessageModeButTheAgentRuns)
{
    DeleteMainKey();
    NotificationListener listener;
    std::wstring folder = MakeAgentFolder(L"startup-nokey");
    AgentProcess agent = Start(folder);
    ASSERT_TRUE(IsRunning(agent));
    EXPECT_TRUE(EventExists(PersonalEventName()));

    // Message mode is off: the job thread's report is a box, not a broadcast.
    // Without the main key the hand-off cannot even open it (61446).
    SignalPersonalJob();
    std::wstring text;
    ASSERT_TRUE(TakeMessageBox(&text));
    EXPECT_EQ(ErrorReportText(L"Failed to open registry key\nHKLM\\Software\\Orsanto", ERROR_FILE_NOT_FOUND), text);
    EXPECT_TRUE(listener.Received().empty());
    EXPECT_TRUE(IsRunning(agent));
    EXPECT_TRUE(StopAgent(&agents_.back(), 3000));
    EXPECT_FALSE(FileExists(kTestLogPath));
}

TEST_F(StartupTest, PersonalSignalStartsAJobThread)
{
    SetMainDword(L"Log", 1);
    SetMainDword(L"Message Mode", 1);
    NotificationListener listener;
    std::wstring folder = MakeAgentFolder(L"startup-personal");
    AgentProcess agent = Start(folder);
    ASSERT_TRUE(WaitForLog(L"Waiting for events."));

    SignalPersonalJob();
    Notification report;
    ASSERT_TRUE(listener.WaitFor(0xF005, 10000, &report));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, report.code);
    EXPECT_TRUE(IsRunning(agent));
    EXPECT_TRUE(StopAgent(&agents_.back(), 3000));

    std::vector<std::wstring> expected = {
        L"Agent started.",
        L"Waiting for events.",
        L"New print job received. Start processing thread.",
        L"Processing thread started.",
        ErrorReportText(kJobInfoFailedText, ERROR_FILE_NOT_FOUND),
        L"Suicide.",
        L"Agent exits.",
    };
    EXPECT_EQ(expected, ReadLogRecords());
}

TEST_F(StartupTest, SharedSignalStartsAJobThread)
{
    SetMainDword(L"Log", 1);
    SetMainDword(L"Message Mode", 1);
    NotificationListener listener;
    std::wstring folder = MakeAgentFolder(L"startup-shared");
    Start(folder);
    ASSERT_TRUE(WaitForLog(L"Waiting for events."));

    // No shared value: another agent has taken the job, which every agent
    // but one finds; the log says so, and nothing is reported.
    ASSERT_TRUE(SignalEvent(kSharedEvent));
    ASSERT_TRUE(WaitForLog(kSharedJobMissingText));
    EXPECT_TRUE(StopAgent(&agents_.back(), 3000));

    std::vector<std::wstring> expected = {
        L"Agent started.",
        L"Waiting for events.",
        L"Shared print job received. Start processing thread.",
        L"Processing thread started.",
        kSharedJobMissingText,
        L"Suicide.",
        L"Agent exits.",
    };
    EXPECT_EQ(expected, ReadLogRecords());
    EXPECT_TRUE(listener.Received().empty());
}

TEST_F(StartupTest, EverySignalAfterTheResetStartsAnotherJobThread)
{
    SetMainDword(L"Log", 1);
    SetMainDword(L"Message Mode", 1);
    NotificationListener listener;
    std::wstring folder = MakeAgentFolder(L"startup-signals");
    Start(folder);
    ASSERT_TRUE(WaitForLog(L"Waiting for events."));

    const size_t kSignals = 5;
    for (size_t i = 1; i <= kSignals; ++i) {
        SignalPersonalJob();
        ASSERT_TRUE(WaitUntil([&] { return listener.Received().size() >= i; }, 10000)) << i;
    }
    EXPECT_TRUE(StopAgent(&agents_.back(), 3000));
    EXPECT_EQ(kSignals, CountLog(L"New print job received. Start processing thread."));
    EXPECT_EQ(kSignals, CountLog(L"Processing thread started."));
}

// Signals that never pause long enough for the agent to tidy up between
// them (each job ends in a few milliseconds with 61445): the handles of the
// finished job threads are still closed along the way, not only once the
// signals stop.
TEST_F(StartupTest, SignalsWithoutPauseKeepTheFinishedThreadsBounded)
{
    SetMainDword(L"Message Mode", 1);
    NotificationListener listener;
    AgentProcess agent = Start(MakeAgentFolder(L"startup-stream"));
    ASSERT_TRUE(IsRunning(agent));
    ASSERT_TRUE(WaitForAgentAtRest(agent, 10000)) << "the count before the jobs is the agent's at rest";
    const DWORD before = HandleCount(agent);
    ASSERT_GT(before, 0u) << "no handle count for the agent";

    volatile LONG streaming = 1;
    DWORD most = 0;
    auto sample = [&] {
        while (streaming != 0)
            most = std::max(most, HandleCount(agent));
    };
    std::thread sampler(sample);
    const size_t kSignals = 300;
    for (size_t i = 1; i <= kSignals; ++i) {
        SignalPersonalJob();
        ULONGLONG deadline = GetTickCount64() + 10000;
        while (listener.Received().size() < i && GetTickCount64() < deadline)
            Sleep(1);
        ASSERT_GE(listener.Received().size(), i) << "job " << i << " was not served";
    }
    InterlockedExchange(&streaming, 0);
    sampler.join();
    // The agent keeps up to 64 finished threads listed between pauses; a
    // list that is never reaped would hold one handle per job.
    EXPECT_LE(most, before + 64 + 16) << "before " << before;
    EXPECT_TRUE(IsRunning(agent));
}

TEST_F(StartupTest, ASecondAgentEndsAtOnceAndTheFirstKeepsServing)
{
    SetMainDword(L"Log", 1);
    SetMainDword(L"Message Mode", 1);
    NotificationListener listener;
    std::wstring folder = MakeAgentFolder(L"startup-second");
    AgentProcess first = Start(folder);
    ASSERT_TRUE(WaitForLog(L"Waiting for events."));

    AgentProcess second = Start(folder, false);
    ASSERT_TRUE(WaitForExit(second, 5000)) << "the second agent keeps running";
    EXPECT_EQ(0u, ExitCodeOf(second));
    EXPECT_EQ(nullptr, FindMessageBox());
    EXPECT_TRUE(IsRunning(first));

    std::vector<std::wstring> expected = {L"Agent started.", L"Waiting for events.", L"Agent started."};
    EXPECT_EQ(expected, ReadLogRecords());

    // The first agent still owns the events and serves them.
    SignalPersonalJob();
    EXPECT_TRUE(listener.WaitFor(0xF005));
    EXPECT_TRUE(IsRunning(first));
    EXPECT_TRUE(StopAgent(&agents_.front(), 3000));
}

TEST_F(StartupTest, ASecondAgentWithoutLogEndsAtOnce)
{
    std::wstring folder = MakeAgentFolder(L"startup-second-nolog");
    AgentProcess first = Start(folder);
    AgentProcess second = Start(folder, false);
    EXPECT_TRUE(WaitForExit(second, 5000));
    EXPECT_TRUE(IsRunning(first));
    EXPECT_FALSE(FileExists(kTestLogPath));
}

TEST_F(StartupTest, KillEndsTheAgentWhileJobThreadsHoldMessageBoxes)
{
    SetMainDword(L"Log", 1);
    std::wstring folder = MakeAgentFolder(L"startup-kill-boxes");
    AgentProcess agent = Start(folder);
    ASSERT_TRUE(WaitForLog(L"Waiting for events."));

    // Two job threads block in boxes of their own (one box per report at a
    // time): 111 (no target window) and 61445 (no hand-off value).
    SetMainString(L"Client Application", L"C:\\no-such-client.exe");
    SetMainDword(L"Transfer Mode", 1);
    std::wstring job = WriteJobFile(folder, L"job1.ini", 1);
    ASSERT_TRUE(HandOff(UserName().c_str(), job, PersonalEventName()));
    ASSERT_TRUE(WaitForMessageBoxes(1));
    SignalPersonalJob();
    ASSERT_TRUE(WaitForMessageBoxes(2));
    ULONGLONG start = GetTickCount64();
    ASSERT_TRUE(SignalEvent(kKillEvent));
    ASSERT_TRUE(WaitForExit(agent, 2000)) << "the agent waits for its job threads";
    EXPECT_LT(GetTickCount64() - start, 2000u);
    EXPECT_EQ(0u, ExitCodeOf(agent));
    EXPECT_TRUE(WaitUntil([] { return MessageBoxes().empty(); }, 5000));

    std::vector<std::wstring> records = ReadLogRecords();
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(L"Suicide.", records[records.size() - 2]);
    EXPECT_EQ(L"Agent exits.", records.back());
    EXPECT_FALSE(EventExists(PersonalEventName()));
}

// Any account can signal the print events: a flood of signals without
// hand-off values shows one box of 61445 at a time, the rest go to the log.
TEST_F(StartupTest, SignalsWithoutHandOffShowOneBoxAtATime)
{
    SetMainDword(L"Log", 1);
    std::wstring folder = MakeAgentFolder(L"startup-one-box");
    Start(folder);
    std::wstring report = ErrorReportText(kJobInfoFailedText, ERROR_FILE_NOT_FOUND);
    auto reportsLogged = [&] {
        size_t count = 0;
        for (const std::wstring& record : ReadLogRecords())
            count += record == report;
        return count;
    };
    const size_t kSignals = 6;
    for (size_t i = 1; i <= kSignals; ++i) {
        SignalPersonalJob();
        ASSERT_TRUE(WaitUntil([&] { return reportsLogged() == i; }, 10000)) << i;
    }
    ASSERT_TRUE(WaitForMessageBoxes(1));
    Sleep(kQuietWindowMs);
    EXPECT_EQ(1u, MessageBoxes().size());
    std::wstring text;
    ASSERT_TRUE(TakeMessageBox(&text));  // closed, and gone
    EXPECT_EQ(report, text);
    Sleep(kQuietWindowMs);
    EXPECT_TRUE(MessageBoxes().empty());

    // Once it is closed, the next report shows its box again.
    SignalPersonalJob();
    ASSERT_TRUE(TakeMessageBox(&text));
    EXPECT_EQ(report, text);
    EXPECT_EQ(kSignals + 1, reportsLogged());
}

// When its events are gone for good (here the personal event's handle is
// closed inside the agent), the agent logs the failed wait and ends; no kill
// came, so it does not log "Suicide.".
TEST_F(StartupTest, EventsGoneForGoodEndTheAgentWithoutSuicide)
{
    SetMainDword(L"Log", 1);
    SetMainDword(L"Message Mode", 1);
    AgentProcess agent = Start(MakeAgentFolder(L"startup-events-gone"));
    ASSERT_TRUE(WaitForLog(L"Waiting for events."));
    // Once the agent waits in its loop with every handle of its start made: a
    // handle made after the close could take the closed handle's number.
    ASSERT_TRUE(WaitForAgentAtRest(agent, 10000));
    ASSERT_TRUE(CloseHandleInProcess(agent.process, agent.processId, L"_Orsanto_printevent_SESSION"));
    // The next wait finds the closed handle. The agent may have woken for a
    // message of its own and found it already, closing the shared event too.
    SignalEvent(kSharedEvent);
    ASSERT_TRUE(WaitForExit(agent, 10000));
    std::vector<std::wstring> records = ReadLogRecords();
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(L"Waiting for events failed. Error # 6", records[records.size() - 2]);
    EXPECT_EQ(L"Agent exits.", records.back());
    EXPECT_EQ(0u, std::count(records.begin(), records.end(), L"Suicide."));
}

// The agent loads its libraries from the system folder only: a
// winspool.drv planted beside it is never loaded, even where the system
// would prefer that file to its own.
TEST_F(StartupTest, ALibraryPlantedBesideTheAgentIsNeverLoaded)
{
    const std::wstring marker = L"C:\\orsanto-tests\\planted-dll-loaded";
    DeleteFileW(marker.c_str());
    std::wstring folder = MakeAgentFolder(L"startup-planted");
    ASSERT_TRUE(CopyFileW((BinDir() + L"\\planted\\winspool.drv").c_str(), (folder + L"\\winspool.drv").c_str(),
                          FALSE));
    ASSERT_TRUE(PreferLibraryBesideAgent(L"winspool.drv"));
    SetMainDword(L"Message Mode", 1);
    NotificationListener listener;
    Start(folder);
    SignalPersonalJob();  // a job purges the printer's queue through the spooler library
    EXPECT_TRUE(listener.WaitFor(0xF005));
    EXPECT_FALSE(FileExists(marker));
}

// The shared event is common to all agents. If another account made it
// first with a narrower access list, the agent opens it for what it needs
// (wait and reset) and serves it; if even that is refused, it reports 61443.
TEST_F(StartupTest, ASharedEventMadeByAnotherAccountIsOpenedOrReported)
{
    SetMainDword(L"Message Mode", 1);
    SetMainDword(L"Log", 1);
    NotificationListener listener;
    struct Case {
        const char* what;
        const wchar_t* access;
        bool served;
    } cases[] = {
        {"wait and reset allowed", L"D:(A;;0x00100002;;;WD)", true},  // SYNCHRONIZE | EVENT_MODIFY_STATE
        {"nothing allowed", L"D:", false},
    };
    std::wstring folder = MakeAgentFolder(L"startup-shared-acl");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SECURITY_ATTRIBUTES attributes = {sizeof(attributes), nullptr, FALSE};
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(c.access, SDDL_REVISION_1,
                                                                          &attributes.lpSecurityDescriptor, nullptr));
        HANDLE shared = CreateEventW(&attributes, TRUE, FALSE, kSharedEvent);
        LocalFree(attributes.lpSecurityDescriptor);
        ASSERT_NE(nullptr, shared);
        size_t before = listener.Received().size();
        AgentProcess agent = Start(folder, c.served);
        if (c.served) {
            ASSERT_TRUE(SetEvent(shared));
            EXPECT_TRUE(WaitForLog(kSharedJobMissingText)) << "the shared job ran";
            EXPECT_EQ(before, listener.Received().size());
            EXPECT_TRUE(IsRunning(agent));
        } else {
            Notification report = {};
            ASSERT_TRUE(listener.WaitFor(0xF003, 10000, &report));
            EXPECT_EQ(ERROR_ACCESS_DENIED, static_cast<DWORD>(report.code));
            EXPECT_TRUE(WaitForExit(agent, 5000));
        }
        StopAgent(&agents_.back());
        agents_.pop_back();
        CloseHandle(shared);
    }
}

// An event another account made first with no access for us: the agent
// cannot have it and reports so before any job, in a box or, in message
// mode, a broadcast, though nothing of user32 is loaded at start.
TEST_F(StartupTest, AnEventThatCannotBeHadIsReportedBeforeAnyJob)
{
    struct Case {
        const char* what;
        std::wstring event;
        UINT identifier;
        const wchar_t* text;
    } cases[] = {
        {"personal event", PersonalEventName(), 0xF002, kPersonalEventFailedText},
        {"shared event", kSharedEvent, 0xF003, kSharedEventFailedText},
    };
    std::wstring folder = MakeAgentFolder(L"startup-event-denied");
    NotificationListener listener;
    for (const Case& c : cases) {
        for (DWORD messageMode : {0u, 1u}) {
            SCOPED_TRACE(std::string(c.what) + (messageMode != 0 ? ", broadcast" : ", box"));
            SetMainDword(L"Message Mode", messageMode);
            SECURITY_ATTRIBUTES attributes = {sizeof(attributes), nullptr, FALSE};
            ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
                L"D:", SDDL_REVISION_1, &attributes.lpSecurityDescriptor, nullptr));
            HANDLE taken = CreateEventW(&attributes, TRUE, FALSE, c.event.c_str());
            LocalFree(attributes.lpSecurityDescriptor);
            ASSERT_NE(nullptr, taken);
            size_t before = listener.Received().size();
            AgentProcess agent = Start(folder, false);
            if (messageMode != 0) {
                Notification report = {};
                ASSERT_TRUE(listener.WaitFor(c.identifier, 10000, &report));
                EXPECT_EQ(ERROR_ACCESS_DENIED, static_cast<DWORD>(report.code));
                EXPECT_EQ(before + 1, listener.Received().size());
            } else {
                std::wstring text;
                ASSERT_TRUE(TakeMessageBox(&text));
                EXPECT_EQ(ErrorReportText(c.text, ERROR_ACCESS_DENIED), text);
            }
            EXPECT_TRUE(WaitForExit(agent, 5000));
            StopAgent(&agents_.back());
            agents_.pop_back();
            CloseHandle(taken);
        }
    }
}

// At rest the agent holds what a program waiting on its events holds: one
// thread, and neither user32 (with the graphics libraries it brings) nor the
// spooler. Its first job loads them; the thread kept for the next job ends
// once the signals have been quiet for a while.
TEST_F(StartupTest, AtRestTheAgentHoldsOneThreadAndNeitherUser32NorTheSpooler)
{
    SetMainDword(L"Log", 1);
    SetMainDword(L"Message Mode", 1);
    NotificationListener listener;
    AgentProcess agent = Start(MakeAgentFolder(L"startup-rest"));
    ASSERT_TRUE(WaitForLog(L"Waiting for events."));
    const wchar_t* const jobLibraries[] = {L"user32.dll", L"gdi32.dll", L"winspool.drv"};
    auto loaded = [&](const wchar_t* name) {
        std::set<std::wstring> modules = LoadedLibraryNames(agent.processId);
        EXPECT_FALSE(modules.empty()) << "no module snapshot of the agent";
        return modules.count(name) != 0;
    };
    EXPECT_EQ(1u, SettledThreadCount(agent.processId, kStartSettleMs, 10000));
    for (const wchar_t* name : jobLibraries)
        EXPECT_FALSE(loaded(name)) << AnsiText(name) << " is loaded at rest";

    SignalPersonalJob();
    ASSERT_TRUE(listener.WaitFor(0xF005));
    EXPECT_TRUE(loaded(L"user32.dll"));
    EXPECT_TRUE(loaded(L"winspool.drv"));
    EXPECT_TRUE(WaitForThreads(agent.processId, 1, 15000)) << "a job thread still waits in the quiet";
    EXPECT_TRUE(IsRunning(agent));
}

TEST_F(StartupTest, KillWithoutLogEndsTheAgentQuickly)
{
    std::wstring folder = MakeAgentFolder(L"startup-kill");
    AgentProcess agent = Start(folder);
    SignalPersonalJob();
    ASSERT_TRUE(WaitForMessageBoxes(1));
    ASSERT_TRUE(SignalEvent(kKillEvent));
    EXPECT_TRUE(WaitForExit(agent, 2000));
    EXPECT_FALSE(FileExists(kTestLogPath));
}

// The kill event at any moment of a job thread's life (starting, loading
// user32 and what its box needs, showing it, ending): the agent always ends.
// Under Wine a process ended while a thread was inside a library's load, or
// its threads ended one by one, could hang in its exit for good.
TEST_F(StartupTest, KillAtAnyMomentOfAJobThreadEndsTheAgent)
{
    // A hung agent never ends; a slow machine's may take seconds (the time
    // a kill takes is measured by KillWithoutLogEndsTheAgentQuickly).
    const DWORD kHungExitMs = 15000;
    std::wstring folder = MakeAgentFolder(L"startup-kill-jitter");
    int hung = 0;
    for (int i = 0; i < 60; ++i) {
        AgentProcess agent;
        ASSERT_TRUE(StartReadyAgent(folder, Naming::Modern, &agent));
        SignalPersonalJob();
        Sleep(i % 30);
        SignalEvent(kKillEvent);
        if (!WaitForExit(agent, kHungExitMs)) {
            ++hung;
            TerminateProcess(agent.process, 1);
            WaitForExit(agent, 3000);
        } else {
            EXPECT_EQ(0u, ExitCodeOf(agent));
        }
        CloseHandle(agent.process);
        CloseAllMessageBoxes();
        WaitUntil([] { return !EventExists(kKillEvent); }, 3000);
    }
    EXPECT_EQ(0, hung) << "agents that did not end after the kill event";
}
