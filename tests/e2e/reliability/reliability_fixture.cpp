// Shared set-up of the reliability tests; see reliability_fixture.h.
#include "reliability_fixture.h"

#include <stdlib.h>

namespace {

// The helper is copied under the names of both the preprocessor and the converter, so one program
// plays both.
const wchar_t kFaultHelper[] = L"orsanto-fault-helper.exe";

// The bytes written as hex (two digits a byte) in a record.
std::string BytesOfHex(const std::string& hex)
{
    std::string bytes;
    // Stops at the last whole pair: "41420" gives the bytes 0x41 and 0x42, and the lone trailing
    // digit is dropped.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(strtoul(hex.substr(i, 2).c_str(), nullptr, 16));
    return bytes;
}

// The path in a copy-data or clipboard block as a client reads it (ANSI up
// to its NUL), or "".
std::wstring PathOfBlock(const std::string& block)
{
    char ansi[ORSANTO_PAYLOAD_BYTES];
    wchar_t wide[ORSANTO_PAYLOAD_BYTES];
    // MultiByteToWideChar counts the terminating NUL when given -1, so a result of 1 or less means
    // an empty path or a failed conversion; both yield "".
    if (!OrsantoPathFromPayload(block.data(), block.size(), ansi, sizeof(ansi))
        || MultiByteToWideChar(CP_ACP, 0, ansi, -1, wide, ARRAYSIZE(wide)) <= 1)
        return L"";
    return wide;
}

}  // namespace

std::multiset<std::wstring> ReceivedJobPaths(const std::wstring& recordFile)
{
    // A multiset, so a path delivered twice appears twice and callers can count duplicates.
    std::multiset<std::wstring> paths;
    for (const std::string& line : ReadRecordLines(recordFile)) {
        std::wstring path;
        // rfind with position 0 is a starts-with test; record lines of other kinds are skipped.
        if (line.rfind("copydata ", 0) == 0 || line.rfind("clipboard ", 0) == 0)
            path = PathOfBlock(BytesOfHex(Field(line, "bytes")));
        else if (line.rfind("commandline ", 0) == 0)
            path = FromUtf8(BytesOfHex(Field(line, "path")));
        // Blocks without a readable path are left out, not counted as deliveries.
        if (!path.empty())
            paths.insert(path);
    }
    return paths;
}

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
    // The clock starts before the signal, so the 2000 ms bound covers the whole shutdown.
    ULONGLONG start = GetTickCount64();
    ASSERT_TRUE(SignalEvent(kKillEventName));
    EXPECT_TRUE(WaitForExit(agent, 2000)) << "the agent waits for its job threads";
    EXPECT_LE(GetTickCount64() - start, 2000u);
    EXPECT_EQ(0u, ExitCodeOf(agent));
    std::vector<std::wstring> records = ReadLogRecords();
    ASSERT_GE(records.size(), 2u);
    // The kill must leave exactly these two records as the log's last, in this order.
    EXPECT_EQ(L"Suicide.", records[records.size() - 2]);
    EXPECT_EQ(L"Agent exits.", records.back());
}
