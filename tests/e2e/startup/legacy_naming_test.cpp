// Legacy naming (Windows NT 4.0 and the 95/98/Me family): event names local
// to the session, without user or session part.
#include "agent_test_util.h"

using AgentLegacyNamingTest = AgentCoreTest;

// Under legacy naming the three local names exist, and none of the modern personal, shared or kill
// events is made.
TEST_F(AgentLegacyNamingTest, UsesTheLocalEventNames)
{
    SetLegacyNaming(true);
    std::wstring folder = MakeAgentFolder(L"legacy-names");
    AgentProcess agent = StartLegacy(folder);
    ASSERT_TRUE(IsRunning(agent));
    EXPECT_TRUE(EventExists(kLegacyPrintEvent));
    EXPECT_TRUE(EventExists(kLegacySharedEvent));
    EXPECT_TRUE(EventExists(kLegacyKillEvent));
    EXPECT_FALSE(EventExists(PersonalEventName()));
    EXPECT_FALSE(EventExists(kSharedEvent));
    EXPECT_FALSE(EventExists(kKillEvent));
}

// One run through all three legacy events. The print event's job reports 0xF005, and the shared
// event's job logs the missing job. The kill event ends the agent after "Suicide.".
TEST_F(AgentLegacyNamingTest, ServesItsEventsAndEndsOnItsKillEvent)
{
    SetLegacyNaming(true);
    SetMainDword(L"Log", 1);
    SetMainDword(L"Message Mode", 1);
    NotificationListener listener;
    std::wstring folder = MakeAgentFolder(L"legacy-serve");
    AgentProcess agent = StartLegacy(folder);

    ASSERT_TRUE(SignalEvent(kLegacyPrintEvent));
    ASSERT_TRUE(listener.WaitFor(0xF005));
    ASSERT_TRUE(SignalEvent(kLegacySharedEvent));
    ASSERT_TRUE(WaitForLog(kSharedJobMissingText));  // a shared job found gone is not reported

    ASSERT_TRUE(SignalEvent(kLegacyKillEvent));
    EXPECT_TRUE(WaitForExit(agent, 3000));
    std::vector<std::wstring> records = ReadLogRecords();
    // The print job's failure report is logged before the shared event's records, because each
    // step is awaited before the next event is signalled.
    std::vector<std::wstring> expected = {
        L"Agent started.",
        L"Waiting for events.",
        L"New print job received. Start processing thread.",
        L"Processing thread started.",
        ErrorReportText(kJobInfoFailedText, ERROR_FILE_NOT_FOUND),
        L"Shared print job received. Start processing thread.",
        L"Processing thread started.",
        kSharedJobMissingText,
        L"Suicide.",
        L"Agent exits.",
    };
    EXPECT_EQ(expected, records);
}

// A second copy from another folder still finds the same local names taken and exits. Its only
// record is the third "Agent started.".
TEST_F(AgentLegacyNamingTest, AnySecondInstanceQuits)
{
    SetLegacyNaming(true);
    SetMainDword(L"Log", 1);
    std::wstring first = MakeAgentFolder(L"legacy-first");
    std::wstring other = MakeAgentFolder(L"legacy-second");
    AgentProcess agent = StartLegacy(first);
    ASSERT_TRUE(WaitForLog(L"Waiting for events."));

    // Another copy in another folder: the same local names.
    AgentProcess second = Start(other, false);
    EXPECT_TRUE(WaitForExit(second, 5000));
    EXPECT_TRUE(IsRunning(agent));
    std::vector<std::wstring> expected = {L"Agent started.", L"Waiting for events.", L"Agent started."};
    EXPECT_EQ(expected, ReadLogRecords());
}

// Legacy and modern names do not overlap, so each agent makes its own events and both reach rest.
TEST_F(AgentLegacyNamingTest, RunsBesideAModernAgent)
{
    SetLegacyNaming(true);
    AgentProcess legacy = StartLegacy(MakeAgentFolder(L"legacy-beside"));
    AgentProcess modern = StartModernCopy(L"legacy-beside-modern");
    // Each has made its events and waits on them: neither found a name taken.
    EXPECT_TRUE(WaitForAgentAtRest(legacy, 10000));
    EXPECT_TRUE(WaitForAgentAtRest(modern, 10000));
    EXPECT_TRUE(IsRunning(legacy));
    EXPECT_TRUE(IsRunning(modern));
}
