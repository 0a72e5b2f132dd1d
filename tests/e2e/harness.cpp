// The fixture base of the end-to-end tests; see harness.h.
#include "harness.h"

#include "orsanto/client.h"

// The test client's file name; StartClient joins it to an agent folder with a backslash.
const wchar_t kClientProgram[] = L"orsanto-test-client.exe";

namespace {

// How long StartClient polls for the client's window before it returns false.
constexpr DWORD kClientWindowTimeoutMs = 15000;

}  // namespace

void AgentTest::SetUp()
{
    // An agent left over from an earlier test would take this test's events.
    EndRunningAgents();
    CloseAllMessageBoxes();
    SetLegacyNaming(false);
    DeletePolicyKey();
    // A main key that cannot be reset ends SetUp here, so the log is then left as it was.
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
    // Boxes are closed both before the agents stop and after the folders' processes end, so one
    // raised in between is gone too.
    CloseAllMessageBoxes();
    SetLegacyNaming(false);
    DeletePolicyKey();
}

std::wstring AgentTest::MakeAgentFolder(const std::wstring& name, std::initializer_list<const wchar_t*> programs,
                                        FolderProcesses ended)
{
    std::wstring folder = MakeTestFolder(name);
    EXPECT_TRUE(InstallAgent(folder, programs)) << "cannot copy the programs into " << Utf8(folder);
    // With FolderProcesses::Agents only the agents started through Start are stopped in TearDown;
    // the folder's other programs keep running.
    if (ended == FolderProcesses::All)
        Track(folder);
    return folder;
}

AgentProcess AgentTest::Start(const std::wstring& folder, bool waitReady)
{
    if (waitReady)
        return StartReady(folder, Naming::Modern);
    // Without waiting, the agent is still recorded for TearDown when it failed to start; the
    // failure is non-fatal.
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

bool AgentTest::StartClient(const std::wstring& folder, const std::wstring& arguments, const std::wstring& windowClass)
{
    PROCESS_INFORMATION process;
    if (!StartProcess(folder + L"\\" + kClientProgram, arguments, &process))
        return false;
    CloseHandle(process.hThread);
    // The client is not waited on through these handles; only TearDown's ending of a tracked
    // folder stops it.
    CloseHandle(process.hProcess);  // ended with the folder's programs
    // An empty class counts as success at once; otherwise any window of that class satisfies the
    // wait, not only this client's.
    return windowClass.empty()
        || WaitUntil([&] { return FindWindowW(windowClass.c_str(), nullptr) != nullptr; }, kClientWindowTimeoutMs);
}

void AgentTest::ConfigureDelivery(DWORD mode, const std::wstring& clientApplication, const std::wstring& windowClass,
                                  const std::wstring& clipboardFormat, DWORD messageId)
{
    SetMainDword(L"Transfer Mode", mode);
    SetMainString(L"Client Application", clientApplication);
    SetMainString(L"Target Window Class", windowClass);
    // The title is always cleared, so only the class picks the target window.
    SetMainString(L"Target Window Title", L"");
    SetMainString(L"Clipboard Format", clipboardFormat);
    SetMainDword(L"Message ID", messageId);
}

void AgentTest::UseCommandLine(const std::wstring& clientApplication)
{
    // Leaves the clipboard format empty and the message ID 0.
    ConfigureDelivery(ORSANTO_TRANSFER_COMMAND_LINE, clientApplication, L"");
}
