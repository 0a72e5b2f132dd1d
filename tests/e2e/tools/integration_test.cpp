// The integration guide's walk-through: the registry settings it gives for
// each transfer mode, a job printed with orsanto-print, and the sample client
// and the minimal client each showing the job, read from their windows as a
// user would see it.
#include "harness.h"
#include "orsanto/client.h"
#include "support/window_text.h"

#include <string>

namespace {

struct Walkthrough {
    const wchar_t* name;
    DWORD transferMode;
    const wchar_t* client;         // program in the agent folder
    const wchar_t* clientOptions;  // after the quoted program path
    const wchar_t* windowClass;
    DWORD messageId;
};

const wchar_t kSampleClass[] = L"OrsantoSampleClient";
const wchar_t kMinimalClass[] = L"MinimalOrsantoClient";

const Walkthrough kWalkthroughs[] = {
    {L"sample, copy-data", 1, L"orsanto-sample-client.exe", L" --class OrsantoSampleClient", kSampleClass, 1},
    {L"sample, clipboard", 2, L"orsanto-sample-client.exe",
     L" --class OrsantoSampleClient --clipboard-format \"Orsanto job\" --message 32769", kSampleClass, 0x8001},
    {L"sample, command line", 0, L"orsanto-sample-client.exe", L"", L"", 0},
    {L"minimal, copy-data", 1, L"orsanto-minimal-client.exe", L"", kMinimalClass, 1},
    {L"minimal, clipboard", 2, L"orsanto-minimal-client.exe", L"", kMinimalClass, 0x8001},
    {L"minimal, command line", 0, L"orsanto-minimal-client.exe", L"", L"", 0},
};

constexpr DWORD kShownTimeoutMs = 20000;

// What the minimal client shows: its title.
std::wstring MinimalClientShows()
{
    return TextOfWindow(FindWindowW(kMinimalClass, nullptr));
}

void CloseClientWindows()
{
    for (const wchar_t* windowClass : {kSampleClass, kMinimalClass}) {
        HWND window = nullptr;
        while ((window = FindWindowW(windowClass, nullptr)) != nullptr) {
            PostMessageW(window, WM_CLOSE, 0, 0);
            WaitUntil([&] { return !IsWindow(window); }, 5000);
        }
    }
}

}  // namespace

class IntegrationTest : public AgentTest {
protected:
    void TearDown() override
    {
        CloseClientWindows();
        AgentTest::TearDown();
    }
};

TEST_F(IntegrationTest, EachTransferModeDeliversAPrintedJob)
{
    std::wstring folder = MakeAgentFolder(L"integration", {L"orstdisp.exe", L"orsanto-sample-client.exe",
                                                            L"orsanto-minimal-client.exe"});
    std::wstring jobs = MakeTestFolder(L"integration-jobs");
    int jobId = 100;
    for (const Walkthrough& w : kWalkthroughs) {
        SCOPED_TRACE(Utf8(w.name));
        ResetMainKey();
        SetMainDword(L"Message Mode", 1);
        SetMainDword(L"Transfer Mode", w.transferMode);
        SetMainString(L"Client Application", L"\"" + folder + L"\\" + w.client + L"\"" + w.clientOptions);
        if (w.windowClass[0] != L'\0')
            SetMainString(L"Target Window Class", w.windowClass);
        if (w.transferMode == 2)
            SetMainString(L"Clipboard Format", L"Orsanto job");
        SetMainDword(L"Message ID", w.messageId);
        Start(folder);

        ++jobId;
        std::string output;
        ASSERT_EQ(0, RunProgram(L"\"" + BinDir() + L"\\orsanto-print.exe\" --pages 2 --job-id " +
                                    std::to_wstring(jobId) + L" --folder " + jobs,
                                &output))
            << output;
        std::vector<PrintedJob> printed = PrintedJobs(output);
        ASSERT_EQ(1u, printed.size()) << output;
        const std::wstring& job = printed[0].path;
        std::wstring shown;
        if (wcscmp(w.client, L"orsanto-sample-client.exe") == 0) {
            // The path it received, the JobID read from the job file and both pages.
            EXPECT_TRUE(WaitUntilSampleClientShowsJob(job, jobId, 2, kShownTimeoutMs, &shown)) << Utf8(shown);
        } else {
            std::wstring expected = L"Job " + std::to_wstring(jobId) + L": " + job;
            EXPECT_TRUE(WaitUntil([&] { return (shown = MinimalClientShows()) == expected; }, kShownTimeoutMs))
                << Utf8(shown);
        }
        CloseClientWindows();
        TearDown();
    }
}

// The minimal client is the guide's example, copied by people: a command
// line longer than any job path is told, not written past its title buffer.
TEST_F(IntegrationTest, TheMinimalClientTellsACommandLineTooLongForAPath)
{
    std::wstring folder = MakeAgentFolder(L"integration-minimal-long", {L"orsanto-minimal-client.exe"});
    std::wstring program = folder + L"\\orsanto-minimal-client.exe";
    PROCESS_INFORMATION process;
    ASSERT_TRUE(StartProcess(program, L"C:\\" + std::wstring(2000, L'x') + L".ini", &process));
    CloseHandle(process.hThread);
    wchar_t title[512] = L"";
    EXPECT_TRUE(WaitUntil(
        [&] {
            HWND window = FindWindowW(L"MinimalOrsantoClient", nullptr);
            return window && GetWindowTextW(window, title, 512) > 0 && wcscmp(title, L"Not a job path: too long") == 0;
        },
        10000))
        << Utf8(title);
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(process.hProcess, 0)) << "the client ended";
    CloseHandle(process.hProcess);
}

// Any program may send the sample client WM_COPYDATA, with a record that
// holds no path or with none at all: it refuses the first with a word and
// lives through both. (Wine does not carry a WM_COPYDATA without a record to
// another process, so there only the record without a path arrives.)
TEST_F(IntegrationTest, TheSampleClientRefusesACopyDataMessageWithoutAPath)
{
    std::wstring folder = MakeAgentFolder(L"integration-sample-bad", {L"orsanto-sample-client.exe"});
    PROCESS_INFORMATION process;
    ASSERT_TRUE(StartProcess(folder + L"\\orsanto-sample-client.exe", L"", &process));
    CloseHandle(process.hThread);
    HWND window = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (window = FindWindowW(kSampleClass, nullptr)) != nullptr; }, 10000));

    DWORD_PTR result = 0;
    SendMessageTimeoutW(window, WM_COPYDATA, 0, 0, SMTO_ABORTIFHUNG, 5000, &result);
    char unterminated[ORSANTO_PAYLOAD_BYTES];
    memset(unterminated, 'x', sizeof(unterminated));
    COPYDATASTRUCT noPath = {1, sizeof(unterminated), unterminated};
    SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&noPath), SMTO_ABORTIFHUNG, 5000, &result);
    EXPECT_TRUE(WaitUntil(
        [] { return SampleClientShows().find(L"without a NUL-terminated path was ignored") != std::wstring::npos; },
        5000))
        << Utf8(SampleClientShows());
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(process.hProcess, 0)) << "the client ended";
    CloseHandle(process.hProcess);
}

// The guide shows the minimal client's source whole: it must be the source
// that is built and tested.
TEST(IntegrationGuideTest, ShowsTheMinimalClientAsBuilt)
{
    std::string guide = ReadFileBytes(BinDir() + L"\\docs\\integration.md");
    std::string source = ReadFileBytes(BinDir() + L"\\docs\\minimal_client.c");
    ASSERT_FALSE(source.empty());
    EXPECT_NE(std::string::npos, guide.find("```c\n" + source + "```\n")) << "docs/integration.md shows another source";
}
