// Shared set-up of the reliability tests; see reliability_fixture.h.
#include "reliability_fixture.h"

namespace {

const wchar_t kFaultHelper[] = L"orsanto-fault-helper.exe";

}  // namespace

std::wstring ReliabilityTest::FaultFolder(const std::wstring& name)
{
    std::wstring folder = MakeAgentFolder(name, {L"progress.exe", kClientProgram}, FolderProcesses::All);
    EXPECT_TRUE(CopyProgram(folder, kFaultHelper, L"CustomRoutine.exe"));
    EXPECT_TRUE(CopyProgram(folder, kFaultHelper, L"orstdisp.exe"));
    SetMainDword(L"Log", 1);
    SetMainDword(L"Message Mode", 1);
    return folder;
}

std::wstring ReliabilityTest::Client(const std::wstring& folder) const
{
    return L"\"" + folder + L"\\" + kClientProgram + L"\"";
}

std::wstring ReliabilityTest::CommandLineClient(const std::wstring& folder) const
{
    return Client(folder) + L" --record " + folder + L"\\cl.txt --no-window --exit-after-ms 300";
}

void ReliabilityTest::ExpectQuickKill(const AgentProcess& agent)
{
    ULONGLONG start = GetTickCount64();
    ASSERT_TRUE(SignalEvent(kKillEventName));
    EXPECT_TRUE(WaitForExit(agent, 2000)) << "the agent waits for its job threads";
    EXPECT_LE(GetTickCount64() - start, 2000u);
    EXPECT_EQ(0u, ExitCodeOf(agent));
    std::vector<std::wstring> records = ReadLogRecords();
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(L"Suicide.", records[records.size() - 2]);
    EXPECT_EQ(L"Agent exits.", records.back());
}
