// Shared set-up of the delivery tests; see delivery_fixture.h.
#include "delivery_fixture.h"

const wchar_t kClientClass[] = L"OrsantoTestClient";
const wchar_t kClientTitle[] = L"Orsanto test client";
const wchar_t kClientFormat[] = L"Orsanto test job path";
// These are the options the test client's window is found by: the class and the quoted title.
// kClipboardOptions adds the quoted format and message 0x8000, the same value
// ConfigureClipboardWindow stores as Message ID.
const std::wstring kWindowOptions = std::wstring(L"--class ") + kClientClass + L" --title \"" + kClientTitle + L"\"";
const std::wstring kClipboardOptions =
    kWindowOptions + L" --clipboard-format \"" + kClientFormat + L"\" --message 0x8000";

namespace {

const wchar_t kHelperProgram[] = L"orsanto-delivery-helper.exe";
// The time limit for ForegroundAfter.
constexpr DWORD kForegroundTimeoutMs = 15000;

}  // namespace

std::string ExpectedBlockHex(const std::string& ansiPath)
{
    std::string block = ansiPath;
    // The path is padded with NULs to the full block size, and a longer path would be cut. A
    // 259-character path gains exactly one NUL when the block is 260 bytes.
    block.resize(ORSANTO_PAYLOAD_BYTES, '\0');
    return Hex(block);
}

void DeliveryFixture::Install(const std::wstring& name, bool converter, bool preprocessor)
{
    // The record file written next to the client is where every Records call reads from.
    folder_ = MakeAgentFolder(name, {kClientProgram}, FolderProcesses::All);
    record_ = folder_ + L"\\client-record.txt";
    if (converter) {
        // The same helper program is copied under each name that is requested.
        EXPECT_TRUE(CopyProgram(folder_, kHelperProgram, L"orstdisp.exe"));
    }
    if (preprocessor) {
        EXPECT_TRUE(CopyProgram(folder_, kHelperProgram, L"CustomRoutine.exe"));
    }
}

AgentProcess DeliveryFixture::StartAgentHere(bool messageMode)
{
    // Logging is turned on so that CountLog can see the agent's log lines.
    SetMainDword(L"Log", 1);
    SetMainDword(L"Message Mode", messageMode ? 1 : 0);
    return Start(folder_);
}

std::wstring DeliveryFixture::ClientPath() const
{
    return folder_ + L"\\" + kClientProgram;
}

std::wstring DeliveryFixture::ClientArguments(const std::wstring& options) const
{
    // The record file comes first, and the options follow after one space only when there are any.
    return L"--record " + record_ + (options.empty() ? L"" : L" " + options);
}

std::wstring DeliveryFixture::ClientCommand(const std::wstring& options) const
{
    // The program path is quoted so that spaces in the folder survive.
    return L"\"" + ClientPath() + L"\" " + ClientArguments(options);
}

bool DeliveryFixture::StartClient(const std::wstring& options, bool waitForWindow)
{
    // Window records are counted before the start, so the wait is for the new client's window and
    // not an earlier one.
    size_t windows = Records("window").size();
    return AgentTest::StartClient(folder_, ClientArguments(options), L"")
        && (!waitForWindow || WaitForRecord("window", windows + 1));
}

void DeliveryFixture::EndClients()
{
    EndProcessesIn(folder_, kClientProgram);
}

void DeliveryFixture::ConfigureClient(DWORD mode, const std::wstring& clientOptions)
{
    SetMainString(L"Client Application", ClientCommand(clientOptions));
    SetMainDword(L"Transfer Mode", mode);
}

void DeliveryFixture::ConfigureWindow(const std::wstring& windowClass, const std::wstring& title)
{
    SetMainString(L"Target Window Class", windowClass);
    SetMainString(L"Target Window Title", title);
}

void DeliveryFixture::ConfigureClipboardWindow(const std::wstring& format)
{
    ConfigureWindow(kClientClass, kClientTitle);
    SetMainString(L"Clipboard Format", format);
    SetMainDword(L"Message ID", 0x8000);
}

std::wstring DeliveryFixture::MakeJob(const std::wstring& name, int jobId, const std::wstring& extra,
                                   const std::wstring& folder)
{
    // The job goes into folder when one is given and into folder_ otherwise. Its EMF names always
    // point into folder_.
    std::wstring path =
        WriteJobFile(folder.empty() ? folder_ : folder, name + L".ini", jobId, EmfFiles(name), extra);
    EXPECT_FALSE(path.empty()) << "cannot write job " << Utf8(name);
    return path;
}

std::vector<std::wstring> DeliveryFixture::EmfFiles(const std::wstring& jobName) const
{
    return {folder_ + L"\\" + jobName + L"-page1.emf", folder_ + L"\\" + jobName + L"-page2.emf"};
}

void DeliveryFixture::HandOffJob(const std::wstring& jobPath)
{
    EXPECT_TRUE(HandOffPersonal(jobPath)) << "no agent waits on the personal event";
}

std::vector<std::string> DeliveryFixture::Records() const
{
    return ReadRecordLines(record_);
}

std::vector<std::string> DeliveryFixture::Records(const std::string& kind) const
{
    return RecordLinesOf(record_, kind);
}

bool DeliveryFixture::WaitForRecord(const std::string& kind, size_t count, DWORD timeoutMs) const
{
    // The wait succeeds once at least count records of this kind exist.
    return WaitUntil([&] { return Records(kind).size() >= count; }, timeoutMs);
}

std::string DeliveryFixture::ForegroundAfter(int delivery) const
{
    std::string said;
    std::string number = std::to_string(delivery);
    // The WaitUntil result is ignored, so a time-out returns an empty string.
    WaitUntil(
        [&] {
            // "not-foreground" is checked second, so if both kinds name this delivery, it wins.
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
