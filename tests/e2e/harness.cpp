// The fixture of the end-to-end tests; see harness.h.
#include "harness.h"

void AgentTest::SetUp()
{
    // An agent left over from an earlier test would take this test's events.
    EndRunningAgents();
    CloseAllMessageBoxes();
    SetLegacyNaming(false);
    DeletePolicyKey();
    ASSERT_TRUE(ResetMainKey());
    DeleteLog();
}

void AgentTest::TearDown()
{
    CloseAllMessageBoxes();
    for (AgentProcess& agent : agents_)
        StopAgent(&agent);
    agents_.clear();
    // Programs still running (a progress window nobody closed, a held
    // converter, a client) are ended here.
    for (const std::wstring& folder : tracked_)
        EndProcessesIn(folder);
    tracked_.clear();
    CloseAllMessageBoxes();
    SetLegacyNaming(false);
    DeletePolicyKey();
}

std::wstring AgentTest::MakeAgentFolder(const std::wstring& name, std::initializer_list<const wchar_t*> programs)
{
    std::wstring folder = MakeTestFolder(name);
    EXPECT_TRUE(InstallAgent(folder, programs)) << "cannot copy the programs into " << Utf8(folder);
    return folder;
}

AgentProcess AgentTest::Start(const std::wstring& folder, bool waitReady)
{
    if (waitReady)
        return StartReady(folder, Naming::Modern);
    AgentProcess agent = StartAgent(folder);
    EXPECT_NE(nullptr, agent.process) << "cannot start the agent in " << Utf8(folder);
    agents_.push_back(agent);
    return agent;
}

AgentProcess AgentTest::StartLegacy(const std::wstring& folder)
{
    return StartReady(folder, Naming::Legacy);
}

AgentProcess AgentTest::StartReady(const std::wstring& folder, Naming naming)
{
    AgentProcess agent;
    EXPECT_TRUE(StartReadyAgent(folder, naming, &agent)) << "the agent in " << Utf8(folder) << " did not get ready";
    agents_.push_back(agent);
    return agent;
}
