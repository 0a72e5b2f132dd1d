// orsanto-check against real settings: each misconfiguration the agent would
// trip over is named in one line, and the exit code says whether the agent
// can deliver.
#include "harness.h"
#include "support/window_thread.h"

#include <aclapi.h>
#include <sddl.h>

#include <string>

#include "core/constants.h"
#include "support/registry.h"

namespace {

// The class that both the target window below and the "Target Window Class" setting use, so the
// check can find an open target window.
const wchar_t kWindowClass[] = L"OrsantoCheckTestWindow";

// Each test starts from the working configuration built in SetUp, and changes only what it is
// about.
class CheckTest : public AgentTest {
protected:
    // A working installation: agent running, converter beside it, the client
    // application present, copy-data mode with a class.
    void SetUp() override
    {
        // The base SetUp runs first, so the values set below go on top of whatever starting state
        // it gives the main key.
        AgentTest::SetUp();
        // The check runs from this folder and looks for the converter beside itself, so deleting
        // orstdisp.exe here is what makes the missing-converter case fail.
        folder_ = MakeAgentFolder(L"check", {L"orstdisp.exe", L"orsanto-check.exe", L"orsanto-sample-client.exe"});
        client_ = folder_ + L"\\orsanto-sample-client.exe";
        // Mode 1 is copy-data, which needs a class or a title; SetUp gives it a class.
        SetMainDword(L"Transfer Mode", 1);
        SetMainString(L"Client Application", client_);
        SetMainString(L"Target Window Class", kWindowClass);
        // Later asserted as "Message ID" = 7 (main key); this proves a value that policy does not
        // set is reported from the main key.
        SetMainDword(L"Message ID", 7);
    }

    // Returns the check's exit code: 0 when the agent can deliver, 1 when at least one PROBLEM
    // line was printed. The program path is quoted because the folder could hold spaces.
    int RunCheck(std::string* output)
    {
        return RunProgram(L"\"" + folder_ + L"\\orsanto-check.exe\"", output);
    }

    std::wstring folder_;
    std::wstring client_;
};

// Counts every occurrence of "PROBLEM", not whole lines. "PROBLEM a\nPROBLEM b" gives 2, and a
// line that held the word twice would count twice.
int ProblemLines(const std::string& output)
{
    int count = 0;
    // Searching again from at + 1 moves past the match just found, so the loop always ends.
    for (size_t at = output.find("PROBLEM"); at != std::string::npos; at = output.find("PROBLEM", at + 1))
        ++count;
    return count;
}

}  // namespace

TEST_F(CheckTest, AWorkingInstallationPasses)
{
    // The window has its own thread so that it answers while the check runs; without it the check
    // would only note that no target window is open.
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
    // Each case breaks exactly one setting of a working installation and names the line the check
    // must print for it.
    struct Case {
        const char* name;
        void (*configure)(const std::wstring& folder);
        const char* line;
    } cases[] = {
        {"missing key", [](const std::wstring&) { DeleteMainKey(); },
         "PROBLEM  HKLM\\Software\\Orsanto cannot be opened (error 2)"},
        {"empty client application", [](const std::wstring&) { SetMainString(L"Client Application", L""); },
         "PROBLEM  \"Client Application\" (main key) is empty"},
        {"client application not found",
         [](const std::wstring&) { SetMainString(L"Client Application", L"C:\\nowhere\\client.exe"); },
         "program \"C:\\nowhere\\client.exe\" not found"},
        {"no class and title, copy-data", [](const std::wstring&) { SetMainString(L"Target Window Class", L""); },
         "PROBLEM  neither a target window class nor a title"},
        {"no class and title, clipboard",
         [](const std::wstring&) {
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
         "PROBLEM  \"Transfer Mode\" (main key) is REG_SZ, not REG_DWORD: the agent reads its bytes as the number 49"},
    };
    for (const Case& c : cases) {
        // SetUp is paired with TearDown in each pass, so a setting broken by one case does not
        // carry into the next.
        SetUp();  // a fresh working configuration for each case
        Start(folder_);
        // The fault is made after the agent has started, so only the check, not the agent's
        // start-up, meets it.
        c.configure(folder_);
        std::string output;
        EXPECT_EQ(1, RunCheck(&output)) << c.name << "\n" << output;
        EXPECT_NE(std::string::npos, output.find(c.line)) << c.name << "\n" << output;
        // Exactly one PROBLEM: a single fault must not trigger follow-on problems.
        EXPECT_EQ(1, ProblemLines(output)) << c.name << "\n" << output;
        TearDown();
    }
}

// Neither Start nor a target window: the missing window is only a note, since the agent starts the
// client, but the missing agent is a PROBLEM, so the exit code is 1.
TEST_F(CheckTest, SaysWhenNoWindowIsOpenAndNoAgentRuns)
{
    std::string output;
    EXPECT_EQ(1, RunCheck(&output)) << output;
    EXPECT_NE(std::string::npos,
              output.find("note     no target window is open now: the agent starts the client"))
        << output;
    EXPECT_NE(std::string::npos, output.find("PROBLEM  no agent is running for root in this session")) << output;
}

TEST_F(CheckTest, SaysWhereEachValueComesFrom)
{
    Start(folder_);
    // Policy values take precedence over the main key, and the check must label each value with
    // where it came from.
    SetPolicyDword(L"Transfer Mode", 1);
    SetPolicyString(L"Client Application", client_);
    std::string output;
    RunCheck(&output);
    EXPECT_NE(std::string::npos, output.find("HKLM\\Software\\Policies\\Orsanto exists")) << output;
    EXPECT_NE(std::string::npos, output.find("\"Transfer Mode\" = 1 (policy)")) << output;
    EXPECT_NE(std::string::npos, output.find("\"Client Application\" = \"" + Utf8(client_) + "\" (policy)")) << output;
    EXPECT_NE(std::string::npos, output.find("\"Message ID\" = 7 (main key)")) << output;
}

// Users must set values in the main key to delete their hand-off values, and
// with that right they could set any setting there for every user's agent:
// each one policy does not pin is a problem.
TEST_F(CheckTest, AccountsThatMaySetValuesAreAProblemForEverySettingPolicyDoesNotPin)
{
    WindowThread target(WindowThread::Options(kWindowClass, L"check target"));
    ASSERT_NE(nullptr, target.Handle());
    Start(folder_);
    const wchar_t* const kTexts[] = {L"Client Application", L"Target Window Class", L"Target Window Title",
                                     L"Clipboard Format"};
    const wchar_t* const kNumbers[] = {L"Log", L"Message Mode", L"Transfer Mode", L"Message ID"};
    enum Pinned { kNone, kClientOnly, kEvery };
    // The access strings are SDDL. KA, KR and KW are all, read and write key rights; SY, BA, BU
    // and WD stand for SYSTEM, administrators, users and Everyone.
    struct Case {
        const char* what;
        const wchar_t* access;
        Pinned pinned;
        const char* line;
        // One problem per unpinned setting: the four texts and four numbers give 8. Pinning the
        // client leaves 7, and pinning all leaves 0.
        int problems;
    } cases[] = {
        {"administrators and SYSTEM only", L"D:P(A;;KA;;;SY)(A;;KA;;;BA)(A;;KR;;;BU)", kNone,
         "ok       only administrators and SYSTEM can set values in HKLM\\Software\\Orsanto", 0},
        {"users may set values", L"D:P(A;;KA;;;SY)(A;;KA;;;BA)(A;;0x2001b;;;BU)", kNone,
         "can set values in HKLM\\Software\\Orsanto and no policy pins \"Client Application\"", 8},
        {"everyone may write", L"D:P(A;;KA;;;SY)(A;;KA;;;BA)(A;;KW;;;WD)", kNone,
         "no policy pins \"Log\": they can turn the log on where it cannot be written", 8},
        {"an entry for subkeys only", L"D:P(A;;KA;;;SY)(A;;KA;;;BA)(A;OICIIO;KA;;;BU)", kNone,
         "ok       only administrators and SYSTEM can set values", 0},
        {"users may set values, policy pins the client only", L"D:P(A;;KA;;;SY)(A;;KA;;;BA)(A;;0x2001b;;;BU)",
         kClientOnly, "no policy pins \"Message Mode\": they can hide every report", 7},
        {"users may set values, policy pins every setting", L"D:P(A;;KA;;;SY)(A;;KA;;;BA)(A;;0x2001b;;;BU)", kEvery,
         "(to take their jobs over); policy pins every setting", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The policy key is removed in each pass, so pins from an earlier case do not carry over.
        DeletePolicyKey();
        if (c.pinned == kClientOnly)
            SetPolicyString(L"Client Application", client_);
        // Pinned as the main key has them (or empty, or 0).
        for (size_t i = 0; c.pinned == kEvery && i < ARRAYSIZE(kTexts); ++i)
            SetPolicyString(kTexts[i], ReadRegistryValue(HKEY_LOCAL_MACHINE, kMainKeyPath, kTexts[i]).text);
        for (size_t i = 0; c.pinned == kEvery && i < ARRAYSIZE(kNumbers); ++i)
            SetPolicyDword(kNumbers[i], ReadRegistryValue(HKEY_LOCAL_MACHINE, kMainKeyPath, kNumbers[i]).number);
        // The new access list replaces the main key's, and the next case overwrites it again.
        ASSERT_TRUE(SetMainKeyAccess(c.access));
        std::string output;
        // The exit code is 0 exactly when no problems are expected.
        EXPECT_EQ(c.problems == 0 ? 0 : 1, RunCheck(&output)) << output;
        EXPECT_NE(std::string::npos, output.find(c.line)) << output;
        EXPECT_EQ(c.problems, ProblemLines(output)) << output;
    }
}

// The job folder comes from policy only, and the check says so.
TEST_F(CheckTest, SaysWhereTheJobFolderComesFrom)
{
    Start(folder_);
    // The working SetUp never sets Job Folder; each case sets only what it needs.
    struct Case {
        const char* what;
        const wchar_t* inPolicy;  // nullptr: not pinned
        bool inMainKey;
        const char* line;
    } cases[] = {
        {"not set", nullptr, false, "note     \"Job Folder\" is not set: job description files may lie in any folder"},
        {"in the main key only", nullptr, true,
         "note     \"Job Folder\" is set in the main key, where the agent ignores it"},
        {"pinned", L"C:\\Print jobs", true, "ok       \"Job Folder\" = \"C:\\Print jobs\" (policy)"},
        {"pinned to a relative folder", L"Print jobs", false,
         "PROBLEM  \"Job Folder\" = \"Print jobs\" (policy) is not a full path on a drive"},
        {"pinned to a network drive", L"N:\\jobs", false,
         "PROBLEM  \"Job Folder\" = \"N:\\jobs\" (policy) is on a network drive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeletePolicyKey();
        // The main key's value is cleared so that "in the main key only" from an earlier pass
        // cannot leak into later cases.
        DeleteMainValue(L"Job Folder");
        if (c.inPolicy)
            SetPolicyString(L"Job Folder", c.inPolicy);
        if (c.inMainKey)
            SetMainString(L"Job Folder", L"C:\\Elsewhere");
        std::string output;
        // The exit code is not checked: the cases differ in it, and only the Job Folder line is
        // under test.
        RunCheck(&output);
        EXPECT_NE(std::string::npos, output.find(c.line)) << output;
    }
}
