// The integration guide's walk-through: the registry settings it gives for
// each transfer mode, a job printed with orsanto-print, and the sample client
// and the minimal client each showing the job.
#include "harness.h"

#include <string>

namespace {

// One walk-through of the guide: the values written to the main key before the agent starts, and
// which client must then show the job.
struct Walkthrough {
    const wchar_t* name;
    DWORD transferMode;
    const wchar_t* client;         // program in the agent folder
    const wchar_t* clientOptions;  // after the quoted program path
    const wchar_t* windowClass;
    // 1 for copy-data rows and 0x8001 for clipboard rows (the sample client is told 32769, the
    // same number in decimal); 0 where no window is messaged.
    DWORD messageId;
};

// Rows with an empty window class write no Target Window Class; those with transfer mode 2 also
// get a Clipboard Format matching the sample client's option.
const Walkthrough kWalkthroughs[] = {
    {L"sample, copy-data", 1, L"orsanto-sample-client.exe", L" --class OrsantoSampleClient", L"OrsantoSampleClient", 1},
    {L"sample, clipboard", 2, L"orsanto-sample-client.exe",
     L" --class OrsantoSampleClient --clipboard-format \"Orsanto job\" --message 32769", L"OrsantoSampleClient",
     0x8001},
    {L"sample, command line", 0, L"orsanto-sample-client.exe", L"", L"", 0},
    {L"minimal, copy-data", 1, L"orsanto-minimal-client.exe", L"", L"MinimalOrsantoClient", 1},
    {L"minimal, clipboard", 2, L"orsanto-minimal-client.exe", L"", L"MinimalOrsantoClient", 0x8001},
    {L"minimal, command line", 0, L"orsanto-minimal-client.exe", L"", L"", 0},
};

// Posts WM_CLOSE to each window of either client class and waits up to five seconds for it to go,
// repeating until FindWindowW finds none, so a window left from one walk-through cannot satisfy
// the next one's check.
void CloseClientWindows()
{
    for (const wchar_t* windowClass : {L"OrsantoSampleClient", L"MinimalOrsantoClient"}) {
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
    // Client windows are closed before the base teardown runs.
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
    std::wstring record = folder + L"\\client-record.txt";
    int jobId = 100;
    for (const Walkthrough& w : kWalkthroughs) {
        SCOPED_TRACE(Utf8(w.name));
        // Each walk-through starts from an emptied main key, so a value written for an earlier
        // row, such as Clipboard Format, does not carry over.
        ResetMainKey();
        SetMainDword(L"Message Mode", 1);
        SetMainDword(L"Transfer Mode", w.transferMode);
        std::wstring options = w.clientOptions;
        // Only the sample client takes --record; it names the file the check below searches.
        if (wcscmp(w.client, L"orsanto-sample-client.exe") == 0)
            options += L" --record " + record;
        // The program path is quoted and the options follow it, e.g. for the first row: quoted
        // sample client path, then " --class OrsantoSampleClient --record " and the record file.
        SetMainString(L"Client Application", L"\"" + folder + L"\\" + w.client + L"\"" + options);
        if (w.windowClass[0] != L'\0')
            SetMainString(L"Target Window Class", w.windowClass);
        if (w.transferMode == 2)
            SetMainString(L"Clipboard Format", L"Orsanto job");
        SetMainDword(L"Message ID", w.messageId);
        // Deleted before the agent starts so the search below cannot match a line from an earlier
        // job.
        DeleteFileW(record.c_str());
        Start(folder);

        // Each walk-through prints with its own id, 101 to 106, so a match proves this row's job
        // arrived.
        ++jobId;
        std::string output;
        ASSERT_EQ(0, RunProgram(L"\"" + BinDir() + L"\\orsanto-print.exe\" --pages 2 --job-id " +
                                    std::to_wstring(jobId) + L" --folder " + jobs,
                                &output))
            << output;
        if (wcscmp(w.client, L"orsanto-sample-client.exe") == 0) {
            // The expected line carries this job's id and emf=2, in step with the --pages 2 given
            // to orsanto-print.
            std::string expected = "job jobid=" + std::to_string(jobId) + " emf=2";
            EXPECT_TRUE(WaitUntil([&] { return ReadFileBytes(record).find(expected) != std::string::npos; }, 20000))
                << ReadFileBytes(record);
        } else {
            // The minimal client shows the job in its window title; only the prefix up to the jobs
            // folder and "\job" is compared, as the rest of the path is not fixed here.
            std::wstring expected = L"Job " + std::to_wstring(jobId) + L": " + jobs + L"\\job";
            wchar_t title[512] = L"";
            EXPECT_TRUE(WaitUntil(
                [&] {
                    HWND window = FindWindowW(L"MinimalOrsantoClient", nullptr);
                    return window && GetWindowTextW(window, title, 512) > 0 && wcsncmp(title, expected.c_str(),
                                                                                       expected.size()) == 0;
                },
                20000))
                << Utf8(title);
        }
        // Closed and torn down inside the loop so each row starts its own agent; the fixture's
        // TearDown runs once more after the last row.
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
    // The argument is over 2000 characters, beyond any path and beyond the 512-character title
    // read below.
    ASSERT_TRUE(StartProgram(L"\"" + program + L"\" C:\\" + std::wstring(2000, L'x') + L".ini", &process, program));
    CloseHandle(process.hThread);
    wchar_t title[512] = L"";
    EXPECT_TRUE(WaitUntil(
        [&] {
            HWND window = FindWindowW(L"MinimalOrsantoClient", nullptr);
            return window && GetWindowTextW(window, title, 512) > 0 && wcscmp(title, L"Not a job path: too long") == 0;
        },
        10000))
        << Utf8(title);
    // A zero timeout only polls: WAIT_TIMEOUT means the client still runs after showing the
    // message.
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
    // The file must appear byte for byte inside a c fence, with the closing fence right after its
    // last byte, so its final newline precedes the closing backticks.
    EXPECT_NE(std::string::npos, guide.find("```c\n" + source + "```\n")) << "docs/integration.md shows another source";
}
