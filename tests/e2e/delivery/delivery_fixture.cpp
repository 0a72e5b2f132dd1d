// Shared set-up of the delivery tests; see delivery_fixture.h.
#include "delivery_fixture.h"

const wchar_t kClientClass[] = L"OrsantoTestClient";
const wchar_t kClientTitle[] = L"Orsanto test client";
const wchar_t kClientFormat[] = L"Orsanto test job path";
const std::wstring kWindowOptions = std::wstring(L"--class ") + kClientClass + L" --title \"" + kClientTitle + L"\"";
const std::wstring kClipboardOptions =
    kWindowOptions + L" --clipboard-format \"" + kClientFormat + L"\" --message 0x8000";

namespace {

const wchar_t kHelperProgram[] = L"orsanto-delivery-helper.exe";
constexpr DWORD kForegroundTimeoutMs = 15000;

}  // namespace

std::string ExpectedBlockHex(const std::string& ansiPath)
{
    std::string block = ansiPath;
    block.resize(ORSANTO_PAYLOAD_BYTES, '\0');
    return Hex(block);
}

void DeliveryTest::Install(const std::wstring& name, bool converter, bool preprocessor)
{
    folder_ = MakeAgentFolder(name, {kClientProgram}, FolderProcesses::All);
    record_ = folder_ + L"\\client-record.txt";
    if (converter) {
        EXPECT_TRUE(CopyProgram(folder_, kHelperProgram, L"orstdisp.exe"));
    }
    if (preprocessor) {
        EXPECT_TRUE(CopyProgram(folder_, kHelperProgram, L"CustomRoutine.exe"));
    }
}

AgentProcess DeliveryTest::StartAgentHere(bool messageMode)
{
    SetMainDword(L"Log", 1);
    SetMainDword(L"Message Mode", messageMode ? 1 : 0);
    return Start(folder_);
}

std::wstring DeliveryTest::ClientPath() const
{
    return folder_ + L"\\" + kClientProgram;
}

std::wstring DeliveryTest::ClientArguments(const std::wstring& options) const
{
    return L"--record " + record_ + (options.empty() ? L"" : L" " + options);
}

std::wstring DeliveryTest::ClientCommand(const std::wstring& options) const
{
    return L"\"" + ClientPath() + L"\" " + ClientArguments(options);
}

bool DeliveryTest::StartClient(const std::wstring& options, bool waitForWindow)
{
    size_t windows = Records("window").size();
    return AgentTest::StartClient(folder_, ClientArguments(options), L"")
        && (!waitForWindow || WaitForRecord("window", windows + 1));
}

void DeliveryTest::EndClients()
{
    EndProcessesIn(folder_, kClientProgram);
}

void DeliveryTest::ConfigureClient(DWORD mode, const std::wstring& clientOptions)
{
    SetMainString(L"Client Application", ClientCommand(clientOptions));
    SetMainDword(L"Transfer Mode", mode);
}

void DeliveryTest::ConfigureWindow(const std::wstring& windowClass, const std::wstring& title)
{
    SetMainString(L"Target Window Class", windowClass);
    SetMainString(L"Target Window Title", title);
}

void DeliveryTest::ConfigureClipboardWindow(const std::wstring& format)
{
    ConfigureWindow(kClientClass, kClientTitle);
    SetMainString(L"Clipboard Format", format);
    SetMainDword(L"Message ID", 0x8000);
}

std::wstring DeliveryTest::MakeJob(const std::wstring& name, int jobId, const std::wstring& extra,
                                   const std::wstring& folder)
{
    std::wstring path =
        WriteJobFile(folder.empty() ? folder_ : folder, name + L".ini", jobId, EmfFiles(name), extra);
    EXPECT_FALSE(path.empty()) << "cannot write job " << Utf8(name);
    return path;
}

std::vector<std::wstring> DeliveryTest::EmfFiles(const std::wstring& jobName) const
{
    return {folder_ + L"\\" + jobName + L"-page1.emf", folder_ + L"\\" + jobName + L"-page2.emf"};
}

void DeliveryTest::HandOffJob(const std::wstring& jobPath)
{
    EXPECT_TRUE(HandOffPersonal(jobPath)) << "no agent waits on the personal event";
}

std::vector<std::string> DeliveryTest::Records() const
{
    return ReadRecordLines(record_);
}

std::vector<std::string> DeliveryTest::Records(const std::string& kind) const
{
    return RecordLinesOf(record_, kind);
}

bool DeliveryTest::WaitForRecord(const std::string& kind, size_t count, DWORD timeoutMs) const
{
    return WaitUntil([&] { return Records(kind).size() >= count; }, timeoutMs);
}

std::string DeliveryTest::ForegroundAfter(int delivery) const
{
    std::string said;
    std::string number = std::to_string(delivery);
    WaitUntil(
        [&] {
            for (const char* kind : {"foreground", "not-foreground"}) {
                for (const std::string& line : Records(kind)) {
                    if (Field(line, "delivery") == number)
                        said = kind;
                }
            }
            return !said.empty();
        },
        kForegroundTimeoutMs);
    return said;
}
