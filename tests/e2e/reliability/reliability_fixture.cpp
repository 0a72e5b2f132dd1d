// Shared set-up of the reliability tests; see reliability_fixture.h.
#include "reliability_fixture.h"

const wchar_t kClientProgram[] = L"orsanto-test-client.exe";

namespace {

const wchar_t kFaultHelper[] = L"orsanto-fault-helper.exe";
constexpr DWORD kClientWindowTimeoutMs = 15000;

}  // namespace

std::wstring ReliabilityTest::MakeFolder(const std::wstring& name, std::initializer_list<const wchar_t*> programs)
{
    std::wstring folder = MakeAgentFolder(name, programs);
    Track(folder);
    return folder;
}

std::wstring ReliabilityTest::FaultFolder(const std::wstring& name)
{
    std::wstring folder = MakeFolder(name, {L"progress.exe", kClientProgram});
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

bool ReliabilityTest::StartClient(const std::wstring& folder, const std::wstring& options,
                                  const std::wstring& windowClass)
{
    PROCESS_INFORMATION process;
    if (!StartProcess(folder + L"\\" + kClientProgram, options, &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);  // ended with the folder's programs
    return windowClass.empty()
        || WaitUntil([&] { return FindWindowW(windowClass.c_str(), nullptr) != nullptr; }, kClientWindowTimeoutMs);
}

void ReliabilityTest::ConfigureDelivery(DWORD mode, const std::wstring& clientApplication,
                                        const std::wstring& windowClass, const std::wstring& clipboardFormat,
                                        DWORD messageId)
{
    SetMainDword(L"Transfer Mode", mode);
    SetMainString(L"Client Application", clientApplication);
    SetMainString(L"Target Window Class", windowClass);
    SetMainString(L"Target Window Title", L"");
    SetMainString(L"Clipboard Format", clipboardFormat);
    SetMainDword(L"Message ID", messageId);
}

void ReliabilityTest::UseCommandLine(const std::wstring& folder)
{
    ConfigureDelivery(ORSANTO_TRANSFER_COMMAND_LINE,
                      Client(folder) + L" --record " + folder + L"\\cl.txt --no-window --exit-after-ms 300", L"");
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
