// orsanto-setup run directly, as the package runs it: the property lines
// reach the registry exactly as given or not at all, and stopping and
// starting agents leaves the kill event reset.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/constants.h"
#include "installation.h"
#include "support/agent.h"
#include "support/events.h"
#include "support/files.h"
#include "support/processes.h"
#include "support/registry.h"
#include "support/text.h"
#include "support/wait.h"

namespace {

// Its own folder, suffixed "-setup", so the agent copies and output of these tests stay apart from
// the rest of kTestFolder; SetUp recreates it empty and TearDown deletes it.
const std::wstring kFolder = std::wstring(kTestFolder) + L"-setup";

std::wstring SetupProgram()
{
    // The path is quoted because BinDir() may contain spaces, and it is the first token of every
    // command line built below.
    return L"\"" + BinDir() + L"\\orsanto-setup.exe\"";
}

// The package puts the properties on lines of their own after the command.
int WriteSettings(const std::vector<std::wstring>& lines)
{
    // Each property follows a "\n", so the program finds it on a later line of its own command
    // line. For example, {L"LOG=0", L"MESSAGEMODE=1"} gives "…\orsanto-setup.exe" write-settings,
    // then LOG=0, then MESSAGEMODE=1, each on its own line.
    std::wstring commandLine = SetupProgram() + L" write-settings";
    for (const std::wstring& line : lines)
        commandLine += L"\n" + line;
    return RunProgramToFile(commandLine, kFolder + L"\\output.txt");
}

// One expected registry value. A type of REG_NONE means the value must be absent; text is compared
// only for REG_SZ, and number only for REG_DWORD.
struct Value {
    const wchar_t* name;
    DWORD type;  // REG_NONE: absent
    const wchar_t* text;
    DWORD number;
};

// exitCode is what write-settings must return. The cases below expect 0 on success, 2 for a bad
// number or a text that is too long, and 1 for an unknown property.
struct SettingsCase {
    const char* what;
    std::vector<std::wstring> lines;
    int exitCode;
    std::vector<Value> values;  // under the policy key (Language: its Defaults key)
};

// The longest language (63) and text (259) the cases accept; one character more makes
// write-settings fail with 2.
const std::wstring k63(63, L'x');
const std::wstring k259(259, L'y');

// Failing cases also carry a good line, such as TRANSFERMODE=1 before MESSAGEID=4294967296 (one
// past 0xFFFFFFFF), to show that one bad line stops every write. Lines like "LOG=" with nothing
// after the sign count as not given.
const SettingsCase kSettingsCases[] = {
    {"quotes, spaces and equals signs arrive as given",
     {L"CLIENTAPP=\"C:\\Program Files\\Client\\client.exe\" /from-printer", L"WINDOWTITLE=Job = \"ready\" ",
      L"CLIPBOARDFORMAT=Orsanto job", L"WINDOWCLASS=Client"},
     0,
     {{L"Client Application", REG_SZ, L"\"C:\\Program Files\\Client\\client.exe\" /from-printer", 0},
      {L"Target Window Title", REG_SZ, L"Job = \"ready\" ", 0},
      {L"Clipboard Format", REG_SZ, L"Orsanto job", 0},
      {L"Target Window Class", REG_SZ, L"Client", 0}}},
    {"numbers in decimal and hexadecimal",
     {L"LOG=0", L"MESSAGEMODE=1", L"TRANSFERMODE=2", L"MESSAGEID=0xBFFF"},
     0,
     {{L"Log", REG_DWORD, nullptr, 0},
      {L"Message Mode", REG_DWORD, nullptr, 1},
      {L"Transfer Mode", REG_DWORD, nullptr, 2},
      {L"Message ID", REG_DWORD, nullptr, 0xBFFF}}},
    {"the largest number and the longest texts the agent reads",
     {L"MESSAGEID=4294967295", L"LANGUAGE=" + k63, L"CLIENTAPP=" + k259},
     0,
     {{L"Message ID", REG_DWORD, nullptr, 0xFFFFFFFF},
      {L"Language", REG_SZ, k63.c_str(), 0},
      {L"Client Application", REG_SZ, k259.c_str(), 0}}},
    {"properties not given write nothing",
     {L"LOG=", L"CLIENTAPP=", L"LANGUAGE=", L"TRANSFERMODE=1"},
     0,
     {{L"Log", REG_NONE, nullptr, 0}, {L"Client Application", REG_NONE, nullptr, 0},
      {L"Language", REG_NONE, nullptr, 0}, {L"Transfer Mode", REG_DWORD, nullptr, 1}}},
    {"a number too large fails and writes nothing, not even the good lines",
     {L"TRANSFERMODE=1", L"MESSAGEID=4294967296"},
     2,
     {{L"Transfer Mode", REG_NONE, nullptr, 0}, {L"Message ID", REG_NONE, nullptr, 0}}},
    {"a word for a number fails", {L"TRANSFERMODE=copydata"}, 2, {{L"Transfer Mode", REG_NONE, nullptr, 0}}},
    {"a negative number fails", {L"LOG=-1"}, 2, {{L"Log", REG_NONE, nullptr, 0}}},
    {"a language longer than the agent reads fails",
     {L"LANGUAGE=" + k63 + L"x"},
     2,
     {{L"Language", REG_NONE, nullptr, 0}}},
    {"a text longer than the agent reads fails",
     {L"WINDOWCLASS=" + k259 + L"y"},
     2,
     {{L"Target Window Class", REG_NONE, nullptr, 0}}},
    {"an unknown property fails", {L"WINDOWCLASS=Client", L"COLOUR=blue"}, 1,
     {{L"Target Window Class", REG_NONE, nullptr, 0}}},
};

}  // namespace

class InstallSetup : public testing::Test {
protected:
    void SetUp() override
    {
        // Starting with nothing installed means any agent, event or key the test sees comes from
        // this test alone.
        RemoveEverythingInstalled();
        DeleteFolderTree(kFolder);
        CreateDirectoryW(kFolder.c_str(), nullptr);
    }

    void TearDown() override
    {
        // Every process started through StartIn is ended by force, with up to 5 s for it to go,
        // before its handles are closed.
        for (PROCESS_INFORMATION& process : started_) {
            TerminateProcess(process.hProcess, 1);
            WaitForSingleObject(process.hProcess, 5000);
            CloseHandle(process.hProcess);
            CloseHandle(process.hThread);
        }
        // Agents orsanto-setup started for a test, in the folders below.
        EndProcessesIn(kFolder, kAgentProgram);
        // Removing the policy key keeps settings written here from reaching later tests.
        DeletePolicyKey();
        DeleteFolderTree(kFolder);
    }

    // A folder holding a copy of program as orsanto-agent.exe.
    std::wstring AgentFolder(const std::wstring& name, const wchar_t* program)
    {
        // Whatever program is copied, the copy is always named kAgentProgram, so setup and
        // ProcessesOf treat it as an agent.
        std::wstring folder = kFolder + L"\\" + name;
        CreateDirectoryW(folder.c_str(), nullptr);
        EXPECT_TRUE(CopyProgram(folder, program, kAgentProgram));
        return folder;
    }

    PROCESS_INFORMATION StartIn(const std::wstring& folder)
    {
        PROCESS_INFORMATION process = {};
        // Only real handles are kept, so TearDown never terminates a null handle. A failed start
        // still records an EXPECT failure and returns a zeroed structure.
        EXPECT_TRUE(StartProcess(folder + L"\\" + kAgentProgram, L"", &process));
        if (process.hProcess != nullptr)
            started_.push_back(process);
        return process;
    }

    std::vector<PROCESS_INFORMATION> started_;
};

TEST_F(InstallSetup, WriteSettingsTakesEachLineAsGivenOrNothing)
{
    for (const SettingsCase& c : kSettingsCases) {
        SCOPED_TRACE(c.what);
        // Each case starts with no policy key, so any value found was written by that case.
        DeletePolicyKey();
        EXPECT_EQ(c.exitCode, WriteSettings(c.lines)) << ReadFileBytes(kFolder + L"\\output.txt");
        for (const Value& expected : c.values) {
            SCOPED_TRACE(Utf8(expected.name));
            // Language is checked under the Defaults key, as the field comment of values states;
            // every other name is checked under the policy key.
            bool language = wcscmp(expected.name, L"Language") == 0;
            const wchar_t* key = language ? kPolicyDefaultsKeyPath : kPolicyKeyPath;
            RegistryValue value = ReadRegistryValue(HKEY_LOCAL_MACHINE, key, expected.name);
            // When existence already differs, the type and content checks are skipped, so one
            // fault gives one failure.
            EXPECT_EQ(expected.type != REG_NONE, value.exists);
            if (expected.type == REG_NONE || !value.exists)
                continue;
            EXPECT_EQ(expected.type, value.type);
            if (expected.type == REG_SZ)
                EXPECT_EQ(std::wstring(expected.text), value.text);
            else
                EXPECT_EQ(expected.number, value.number);
        }
    }
    // Nothing given: not even an empty key.
    DeletePolicyKey();
    // With only empty properties the run must succeed and must not even create the policy key.
    EXPECT_EQ(0, WriteSettings({L"LOG=", L"LANGUAGE="}));
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kPolicyKeyPath));
}

TEST_F(InstallSetup, StopAgentsEndsAnAgentThatIgnoresTheKillEventAndResetsIt)
{
    // A real agent elsewhere holds the kill event; a program in the folder
    // that never looks at it stands for an agent that hangs.
    std::wstring elsewhere = AgentFolder(L"elsewhere", kAgentProgram);
    std::wstring hanging = AgentFolder(L"hanging", L"orsanto-sample-client.exe");
    PROCESS_INFORMATION agent = StartIn(elsewhere);
    // The test waits for the real agent to be up before starting the hanging copy, so the kill
    // event it opens next exists.
    ASSERT_TRUE(WaitUntil([] { return EventExists(PersonalEventName()); }, 15000));
    PROCESS_INFORMATION stuck = StartIn(hanging);
    // The hanging program is found by the image path of its copy, because it never creates an
    // event the test could watch.
    ASSERT_TRUE(WaitUntil([&] { return ProcessesOf(hanging + L"\\" + kAgentProgram).size() == 1; }, 15000));
    // The test holds its own handle so the event outlives the agents and its state can still be
    // read afterwards.
    HANDLE kill = OpenEventW(SYNCHRONIZE, FALSE, kKillEventName);
    ASSERT_NE(nullptr, kill);

    // The folder is passed with a trailing "\." yet names the hanging folder; the agent elsewhere
    // is not in that folder.
    EXPECT_EQ(0, RunProgramToFile(SetupProgram() + L" stop-agents \"" + hanging + L"\\.\"", kFolder + L"\\output.txt"))
        << ReadFileBytes(kFolder + L"\\output.txt");

    // A zero wait means the stuck copy must already be gone when stop-agents returns. It never
    // watches the kill event, so only a forced end can explain that.
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(stuck.hProcess, 0)) << "not ended by force";
    // Up to 5 s is allowed because this agent ends by itself after it sees the event.
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(agent.hProcess, 5000))
        << "the kill event reaches every agent";
    // With a zero timeout, WAIT_TIMEOUT means the event is not signalled.
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(kill, 0)) << "the kill event was left signalled";
    CloseHandle(kill);
    // The output must count exactly one forced end, the hanging copy.
    EXPECT_NE(std::string::npos, ReadFileBytes(kFolder + L"\\output.txt").find("1 of them ended by force"));
}

TEST_F(InstallSetup, StartAgentResetsAKillEventLeftSignalled)
{
    std::wstring folder = AgentFolder(L"start", kAgentProgram);
    // Someone signalled the kill event and still holds it.
    HANDLE kill = CreateEventW(nullptr, TRUE, TRUE, kKillEventName);
    ASSERT_NE(nullptr, kill);

    EXPECT_EQ(0, RunProgramToFile(SetupProgram() + L" start-agent \"" + folder + L"\\.\"", kFolder + L"\\output.txt"))
        << ReadFileBytes(kFolder + L"\\output.txt");

    std::vector<DWORD> agents = ProcessesOf(folder + L"\\" + kAgentProgram);
    ASSERT_EQ(1u, agents.size());
    EXPECT_TRUE(EventExists(PersonalEventName()));
    // Besides starting one agent, start-agent must have reset the event this test still holds.
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(kill, 0));
    // Started once: a second start finds it serving this session.
    EXPECT_EQ(0, RunProgramToFile(SetupProgram() + L" start-agent \"" + folder + L"\"", kFolder + L"\\output.txt"));
    EXPECT_EQ(agents, ProcessesOf(folder + L"\\" + kAgentProgram));

    // Signalling lets the agent end by itself; it is terminated only if it has not ended after 5
    // s.
    SetEvent(kill);
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, agents[0]);
    ASSERT_NE(nullptr, process);
    if (WaitForSingleObject(process, 5000) != WAIT_OBJECT_0)
        TerminateProcess(process, 1);
    CloseHandle(process);
    // The event is reset before the handle is closed, so it is not left signalled if another
    // handle still keeps it open.
    ResetEvent(kill);
    CloseHandle(kill);
}
