// orsanto-check against real settings: each misconfiguration the agent would
// trip over is named in one line, and the exit code says whether the agent
// can deliver.
#include "harness.h"
#include "support/window_thread.h"

#include <string>

namespace {

// Registered by the test's target window and written to the settings, so the check can find that
// window by its class.
const wchar_t kWindowClass[] = L"OrsantoCheckTestWindow";

class CheckTest : public AgentTest {
protected:
    // A working installation: agent running, converter beside it, the client
    // application present, copy-data mode with a class.
    void SetUp() override
    {
        AgentTest::SetUp();
        // The client path points into this folder, so the client exists until a case replaces the
        // path.
        folder_ = MakeAgentFolder(L"check", {L"orstdisp.exe", L"orsanto-check.exe", L"orsanto-sample-client.exe"});
        client_ = folder_ + L"\\orsanto-sample-client.exe";
        // Transfer Mode 1 with a class and a message ID is the copy-data setup the passing test
        // expects; the clipboard case switches to mode 2.
        SetMainDword(L"Transfer Mode", 1);
        SetMainString(L"Client Application", client_);
        SetMainString(L"Target Window Class", kWindowClass);
        SetMainDword(L"Message ID", 7);
    }

    // Returns the check's exit code, 0 when it finds the agent able to deliver and 1 otherwise,
    // and fills output with what it printed.
    int RunCheck(std::string* output)
    {
        // Quoted so a folder path with blanks stays one program name.
        return RunProgram(L"\"" + folder_ + L"\\orsanto-check.exe\"", output);
    }

    std::wstring folder_;
    std::wstring client_;
};

// Counts every occurrence of PROBLEM in the output, each search starting one past the last hit, so
// one line holding the word twice counts twice.
int ProblemLines(const std::string& output)
{
    int count = 0;
    for (size_t at = output.find("PROBLEM"); at != std::string::npos; at = output.find("PROBLEM", at + 1))
        ++count;
    return count;
}

}  // namespace

TEST_F(CheckTest, AWorkingInstallationPasses)
{
    // The window is created before the check runs, so the check finds a target window open.
    WindowThread target(WindowThread::Options(kWindowClass, L"check target"));
    ASSERT_NE(nullptr, target.Handle());
    Start(folder_);
    std::string output;
    EXPECT_EQ(0, RunCheck(&output)) << output;
    EXPECT_NE(std::string::npos, output.find("The agent can deliver jobs.")) << output;
    EXPECT_NE(std::string::npos, output.find("a target window is open now")) << output;
    EXPECT_EQ(std::string::npos, output.find("PROBLEM")) << output;
}

TEST_F(CheckTest, NamesEachMisconfigurationInOneLine)
{
    struct Case {
        const char* name;
        void (*configure)(const std::wstring& folder);
        const char* line;
    } cases[] = {
        {"missing key", [](const std::wstring&) { DeleteMainKey(); },
         "PROBLEM  HKLM\\Software\\Orsanto cannot be opened (error 2)"},
        {"empty client application", [](const std::wstring&) { SetMainString(L"Client Application", L""); },
         "PROBLEM  \"Client Application\" is empty"},
        {"client application not found",
         [](const std::wstring&) { SetMainString(L"Client Application", L"C:\\nowhere\\client.exe"); },
         "program \"C:\\nowhere\\client.exe\" not found"},
        {"no class and title, copy-data", [](const std::wstring&) { SetMainString(L"Target Window Class", L""); },
         "PROBLEM  neither a target window class nor a title"},
        {"no class and title, clipboard",
         [](const std::wstring&) {
             // A clipboard format is set, so the only problem left in clipboard mode is the
             // missing class and title.
             SetMainDword(L"Transfer Mode", 2);
             SetMainString(L"Clipboard Format", L"Orsanto job");
             SetMainString(L"Target Window Class", L"");
         },
         "PROBLEM  neither a target window class nor a title"},
        {"missing converter",
         [](const std::wstring& folder) { DeleteFileW((folder + L"\\orstdisp.exe").c_str()); },
         "PROBLEM  orstdisp.exe not found beside the agent"},
        {"number stored as a string",
         [](const std::wstring&) { SetMainString(L"Transfer Mode", L"1"); },
         "PROBLEM  \"Transfer Mode\" is REG_SZ, not REG_DWORD: the agent reads its bytes as the number 49"},
    };
    for (const Case& c : cases) {
        // SetUp again before each case and TearDown after it, so a deleted key or converter from
        // one case does not carry into the next.
        SetUp();  // a fresh working configuration for each case
        Start(folder_);
        // Changed only after the agent has started, so the check meets each misconfiguration with
        // an agent already running.
        c.configure(folder_);
        std::string output;
        EXPECT_EQ(1, RunCheck(&output)) << c.name << "\n" << output;
        EXPECT_NE(std::string::npos, output.find(c.line)) << c.name << "\n" << output;
        // Exactly one PROBLEM line: each misconfiguration must be reported alone, with no second
        // PROBLEM line such as the one for a missing agent.
        EXPECT_EQ(1, ProblemLines(output)) << c.name << "\n" << output;
        TearDown();
    }
}

// No agent is started and no target window is open: the window shows as a note, which is no
// PROBLEM line, while the missing agent is a PROBLEM and makes the exit code 1.
TEST_F(CheckTest, SaysWhenNoWindowIsOpenAndNoAgentRuns)
{
    std::string output;
    EXPECT_EQ(1, RunCheck(&output)) << output;
    EXPECT_NE(std::string::npos,
              output.find("note     no target window is open now: the agent starts the client"))
        << output;
    EXPECT_NE(std::string::npos, output.find("PROBLEM  no agent is running for root in this session")) << output;
}
