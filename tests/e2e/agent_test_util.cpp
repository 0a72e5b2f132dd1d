// The fixture of the agent's start-up, log, messages and settings tests; see
// agent_test_util.h.
#include "agent_test_util.h"

namespace {

// The time limit for WaitForJobThreadsToEnd.
constexpr DWORD kJobThreadsEndTimeoutMs = 10000;

void HandOffJob(const std::wstring& folder)
{
    // Writes job.ini with job id 42. A false result from HandOffPersonal means no agent was
    // waiting.
    EXPECT_TRUE(HandOffPersonal(WriteJobFile(folder, L"job.ini", 42))) << "no agent waits on the personal event";
}

}  // namespace

void SignalPersonalJob()
{
    EXPECT_TRUE(SignalEvent(PersonalEventName())) << "no agent waits on the personal event";
}

void HandOffUnconfiguredJob(const std::wstring& folder)
{
    // The client path names no existing program, and transfer mode 1 is set alongside it.
    SetMainString(L"Client Application", L"C:\\no-such-client.exe");
    SetMainDword(L"Transfer Mode", 1);
    HandOffJob(folder);
}

void HandOffJobWithoutClient(const std::wstring& folder)
{
    HandOffJob(folder);
}

bool WaitForJobThreadsToEnd(const AgentProcess& agent)
{
    // The agent counts as idle again once its process is down to one thread.
    return WaitForThreads(agent.processId, 1, kJobThreadsEndTimeoutMs);
}

void WriteLanguageFile(const std::wstring& folder, const std::string& bytes)
{
    EXPECT_TRUE(WriteFileBytes(folder + L"\\orst.lng", bytes));
}

void AgentCoreTest::SetUp()
{
    AgentTest::SetUp();
    // The language keys are cleared after the base set-up, so each test starts with none.
    DeleteLanguageKeys();
}

AgentProcess AgentCoreTest::StartModernCopy(const std::wstring& folderName)
{
    const wchar_t kModernName[] = L"orsanto-modern-agent.exe";
    std::wstring folder = MakeTestFolder(folderName);
    // The copy gets another name so that the modern naming applies to it.
    EXPECT_TRUE(CopyProgram(folder, kAgentProgram, kModernName));
    AgentProcess agent = StartAgent(folder, kModernName);
    // The agent is kept in agents_ with the fixture's other agents.
    agents_.push_back(agent);
    // The kill event is the last of its events the agent makes.
    EXPECT_TRUE(WaitUntil([] { return EventExists(PersonalEventName()) && EventExists(kKillEvent); }, 15000))
        << "the modern copy is not ready";
    return agent;
}

void AgentCoreTest::TearDown()
{
    AgentTest::TearDown();
    // The language keys and the log are removed after the base teardown, so the next test starts
    // without them.
    DeleteLanguageKeys();
    DeleteLog();
}
