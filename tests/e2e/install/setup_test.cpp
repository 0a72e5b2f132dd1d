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
#include "support/log.h"
#include "support/processes.h"
#include "support/registry.h"
#include "support/text.h"
#include "support/wait.h"

namespace {

// A folder of these tests' own beside kTestFolder (C:\orsanto-tests\install gives
// C:\orsanto-tests\install-setup). SetUp creates it fresh and TearDown deletes it, and every
// output file and agent folder below lives in it.
const std::wstring kFolder = std::wstring(kTestFolder) + L"-setup";

std::wstring SetupProgram()
{
    // Quoted so that a BinDir containing spaces stays a single program path on the command line.
    return L"\"" + BinDir() + L"\\orsanto-setup.exe\"";
}

// The package puts the properties on lines of their own after the command.
int RunWithLines(const wchar_t* command, const std::vector<std::wstring>& lines)
{
    // Each property follows on a line of its own. For command write-settings and lines {LOG=0,
    // LANGUAGE=x}, the command line is "<setup>" write-settings, then \nLOG=0, then \nLANGUAGE=x.
    // A value keeps its spaces, quotes and equals signs because only the line break separates
    // properties.
    std::wstring commandLine = SetupProgram() + L" " + command;
    for (const std::wstring& line : lines)
        commandLine += L"\n" + line;
    // Every run writes to the same output.txt. The set-rights test below relies on the file
    // gathering each run's output, taking only what a run added.
    return RunProgramToFile(commandLine, kFolder + L"\\output.txt");
}

int WriteSettings(const std::vector<std::wstring>& lines)
{
    // The properties go on their own lines after the command, exactly as the package passes them.
    return RunWithLines(L"write-settings", lines);
}

int RunSetup(const std::wstring& arguments)
{
    // Passes arguments on the command line itself, with no property lines after it.
    return RunProgramToFile(SetupProgram() + L" " + arguments, kFolder + L"\\output.txt");
}

std::string Output()
{
    // Holds everything written to output.txt so far, not just the latest run's output.
    return ReadFileBytes(kFolder + L"\\output.txt");
}

// One registry value a case expects. Text is compared for REG_SZ and number for REG_DWORD, and
// REG_NONE means the value must not exist at all.
struct Value {
    const wchar_t* name;
    DWORD type;  // REG_NONE: absent
    const wchar_t* text;
    DWORD number;
};

// One write-settings run: the property lines given, the exit code expected, and the values
// expected afterwards. Language is looked up under the Defaults key and every other name under the
// policy key.
struct SettingsCase {
    const char* what;
    std::vector<std::wstring> lines;
    int exitCode;
    std::vector<Value> values;  // under the policy key (Language: its Defaults key)
};

// The longest lengths the cases accept: 63 characters for a language and 259 for a text. The
// failing cases below add one character to each.
const std::wstring k63(63, L'x');
const std::wstring k259(259, L'y');

// The exit codes expected: 0 when written, 2 for a bad value and 1 for an unknown property. A
// failing run leaves even its good lines unwritten. For the job folder, "C:\" plus 255 characters
// is 258 characters and fails for want of room for a job's file, and plus 257 it is 260, MAX_PATH.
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
    {"properties not given write nothing, but Log and Message Mode are pinned to 0",
     {L"LOG=", L"CLIENTAPP=", L"LANGUAGE=", L"TRANSFERMODE=1"},
     0,
     {{L"Log", REG_DWORD, nullptr, 0}, {L"Message Mode", REG_DWORD, nullptr, 0},
      {L"Client Application", REG_NONE, nullptr, 0}, {L"Language", REG_NONE, nullptr, 0},
      {L"Transfer Mode", REG_DWORD, nullptr, 1}}},
    {"a job folder on a local drive", {L"JOBFOLDER=C:\\Print jobs\\"}, 0,
     {{L"Job Folder", REG_SZ, L"C:\\Print jobs\\", 0}}},
    {"a job folder on a share fails", {L"JOBFOLDER=\\\\server\\jobs"}, 2, {{L"Job Folder", REG_NONE, nullptr, 0}}},
    {"a job folder as a device path fails", {L"JOBFOLDER=\\\\?\\C:\\jobs"}, 2,
     {{L"Job Folder", REG_NONE, nullptr, 0}}},
    {"a relative job folder fails", {L"JOBFOLDER=jobs"}, 2, {{L"Job Folder", REG_NONE, nullptr, 0}}},
    {"a job folder relative to a drive fails", {L"JOBFOLDER=C:jobs"}, 2, {{L"Job Folder", REG_NONE, nullptr, 0}}},
    {"a job folder that resolves elsewhere fails", {L"JOBFOLDER=C:\\jobs\\..\\Windows"}, 2,
     {{L"Job Folder", REG_NONE, nullptr, 0}}},
    {"a job folder on a network drive fails", {L"JOBFOLDER=N:\\jobs"}, 2, {{L"Job Folder", REG_NONE, nullptr, 0}}},
    {"a job folder written with slashes fails", {L"JOBFOLDER=c:/jobs"}, 2, {{L"Job Folder", REG_NONE, nullptr, 0}}},
    {"a job folder with no room left for a job's file fails", {L"JOBFOLDER=C:\\" + std::wstring(255, L'j')}, 2,
     {{L"Job Folder", REG_NONE, nullptr, 0}}},
    {"a job folder of MAX_PATH characters fails", {L"JOBFOLDER=C:\\" + std::wstring(257, L'j')}, 2,
     {{L"Job Folder", REG_NONE, nullptr, 0}}},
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

// One check-settings run: its lines, its exit code, and a piece of text that must appear in the
// output.
struct CheckCase {
    const char* what;
    std::vector<std::wstring> lines;
    int exitCode;
    const char* said;  // part of what orsanto-setup says
};

// The list of languages the check compares LANGUAGE against. The cases show it accepts "german" in
// lower case and the two-word "Simplified Chinese".
const wchar_t kShipped[] = L"LANGUAGES=English;German;Simplified Chinese";

// The upgrade cases show that the installed folder matches whatever its case and trailing
// backslash, and that any other folder gives exit code 8. RESETMAINKEYACCESS accepts only 1 or
// empty.
const CheckCase kCheckCases[] = {
    {"every property usable", {kShipped, L"LOG=1", L"LANGUAGE=german", L"JOBFOLDER=D:\\Jobs"}, 0, "every one usable"},
    {"a language the language file has no section for", {kShipped, L"LANGUAGE=Klingon"}, 2,
     "LANGUAGE=\"Klingon\" is not a language of orst.lng"},
    {"a language of two words", {kShipped, L"LANGUAGE=Simplified Chinese"}, 0, "every one usable"},
    {"a word for a number", {kShipped, L"TRANSFERMODE=copydata"}, 2, "TRANSFERMODE=\"copydata\" is not a number"},
    {"a job folder on a share", {kShipped, L"JOBFOLDER=\\\\server\\jobs"}, 2, "not a full path on a local drive"},
    {"a fresh installation anywhere", {L"INSTALLDIR=D:\\Apps\\Orsanto\\", L"PREVIOUSINSTALLDIR="}, 0,
     "every one usable"},
    {"an upgrade in the installed folder, spelled otherwise",
     {L"INSTALLDIR=c:\\program files\\orsanto", L"PREVIOUSINSTALLDIR=C:\\Program Files\\Orsanto\\"}, 0,
     "every one usable"},
    {"an upgrade into another folder",
     {L"INSTALLDIR=D:\\Orsanto\\", L"PREVIOUSINSTALLDIR=C:\\Program Files\\Orsanto\\"}, 8,
     "Orsanto is installed in C:\\Program Files\\Orsanto\\; an upgrade or a repair installs into the same folder"},
    {"an installation into a drive's root", {L"INSTALLDIR=D:\\", L"PREVIOUSINSTALLDIR="}, 2,
     "INSTALLDIR=\"D:\\\" is a drive's root"},
    {"the main key's list reset on request", {L"RESETMAINKEYACCESS=1"}, 0, "every one usable"},
    {"a request to reset it that is not 1", {L"RESETMAINKEYACCESS=yes"}, 2,
     "RESETMAINKEYACCESS=\"yes\" is neither 1 nor empty"},
    {"an unknown property", {L"COLOUR=blue"}, 1, "not a known property: \"COLOUR\""},
};

}  // namespace

// Every test starts with nothing installed and an empty kFolder, and every agent it starts is
// ended before the folder is deleted.
class InstallSetup : public testing::Test {
protected:
    void SetUp() override
    {
        // Runs first so that no installed product, no agent from the installation folder and none
        // of the package's values affect what orsanto-setup finds.
        RemoveEverythingInstalled();
        DeleteFolderTree(kFolder);
        CreateDirectoryW(kFolder.c_str(), nullptr);
    }

    // Ends the processes before deleting the folder tree, because Windows will not delete the
    // program file of a running process.
    void TearDown() override
    {
        // Only the processes StartIn recorded. Each is given up to 5 seconds to end, so that its
        // handles are closed and its program file is released.
        for (PROCESS_INFORMATION& process : started_) {
            TerminateProcess(process.hProcess, 1);
            WaitForSingleObject(process.hProcess, 5000);
            CloseHandle(process.hProcess);
            CloseHandle(process.hThread);
        }
        // Agents orsanto-setup started for a test, in the folders below.
        EndProcessesIn(kFolder, kAgentProgram);
        // Removes the policy values a test wrote, so that they cannot pass for the next test's
        // results.
        DeletePolicyKey();
        DeleteFolderTree(kFolder);
    }

    // A folder holding a copy of program as orsanto-agent.exe.
    std::wstring AgentFolder(const std::wstring& name, const wchar_t* program)
    {
        // The copy takes the name kAgentProgram. A different program, such as the sample client,
        // therefore looks like an agent to orsanto-setup, which finds agents by their path.
        std::wstring folder = kFolder + L"\\" + name;
        CreateDirectoryW(folder.c_str(), nullptr);
        EXPECT_TRUE(CopyProgram(folder, program, kAgentProgram));
        return folder;
    }

    // Only a process that came back with a handle is recorded, so TearDown never terminates or
    // closes a null handle.
    PROCESS_INFORMATION StartIn(const std::wstring& folder)
    {
        PROCESS_INFORMATION process = {};
        EXPECT_TRUE(StartProcess(folder + L"\\" + kAgentProgram, L"", &process));
        if (process.hProcess != nullptr)
            started_.push_back(process);
        return process;
    }

    // Processes StartIn started, which TearDown terminates and closes. Agents orsanto-setup starts
    // are not in this list.
    std::vector<PROCESS_INFORMATION> started_;
};

TEST_F(InstallSetup, WriteSettingsTakesEachLineAsGivenOrNothing)
{
    for (const SettingsCase& c : kSettingsCases) {
        SCOPED_TRACE(c.what);
        // Deleted before each case so that a value written by an earlier case cannot satisfy this
        // one.
        DeletePolicyKey();
        EXPECT_EQ(c.exitCode, WriteSettings(c.lines)) << ReadFileBytes(kFolder + L"\\output.txt");
        for (const Value& expected : c.values) {
            SCOPED_TRACE(Utf8(expected.name));
            bool language = wcscmp(expected.name, L"Language") == 0;
            // Language is the only setting written under the Defaults key. Every other setting
            // goes under the policy key.
            const wchar_t* key = language ? kPolicyDefaultsKeyPath : kPolicyKeyPath;
            RegistryValue value = ReadRegistryValue(HKEY_LOCAL_MACHINE, key, expected.name);
            EXPECT_EQ(expected.type != REG_NONE, value.exists);
            // When the value should be absent, or is missing against expectation, the mismatch has
            // already been reported and there is nothing to compare.
            if (expected.type == REG_NONE || !value.exists)
                continue;
            EXPECT_EQ(expected.type, value.type);
            if (expected.type == REG_SZ)
                EXPECT_EQ(std::wstring(expected.text), value.text);
            else
                EXPECT_EQ(expected.number, value.number);
        }
    }
    // Nothing given: only the pins, and a value policy sets already stays.
    DeletePolicyKey();
    // Message Mode is set before the run. The pin to 0 must fill only a missing value, so this 1
    // must survive.
    ASSERT_TRUE(SetPolicyDword(L"Message Mode", 1));
    EXPECT_EQ(0, WriteSettings({L"LOG=", L"LANGUAGE="}));
    // Log was missing, so the pin writes it as 0.
    EXPECT_EQ(0u, ReadRegistryValue(HKEY_LOCAL_MACHINE, kPolicyKeyPath, L"Log").number);
    EXPECT_EQ(1u, ReadRegistryValue(HKEY_LOCAL_MACHINE, kPolicyKeyPath, L"Message Mode").number);
    // An empty LANGUAGE writes nothing, so not even an empty Defaults key may appear.
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kPolicyDefaultsKeyPath));
}

TEST_F(InstallSetup, StopAgentsEndsAnAgentThatIgnoresTheKillEventAndResetsIt)
{
    // A real agent elsewhere holds the kill event; a program in the folder
    // that never looks at it stands for an agent that hangs.
    std::wstring elsewhere = AgentFolder(L"elsewhere", kAgentProgram);
    // The sample client never waits on the kill event, so only ending it by force stops it.
    std::wstring hanging = AgentFolder(L"hanging", L"orsanto-sample-client.exe");
    PROCESS_INFORMATION agent = StartIn(elsewhere);
    // The personal event shows that the real agent is running and holds the kill event.
    ASSERT_TRUE(WaitUntil([] { return EventExists(PersonalEventName()); }, 15000));
    PROCESS_INFORMATION stuck = StartIn(hanging);
    // Waits until exactly one process runs from the hanging folder, so stop-agents has exactly one
    // process there to stop.
    ASSERT_TRUE(WaitUntil([&] { return ProcessesOf(hanging + L"\\" + kAgentProgram).size() == 1; }, 15000));
    // SYNCHRONIZE is enough to read the event's state with a zero wait. Keeping the handle open
    // keeps the event in existence after the agents are gone.
    HANDLE kill = OpenEventW(SYNCHRONIZE, FALSE, kKillEventName);
    ASSERT_NE(nullptr, kill);

    // The folder is named with a trailing \. here, while the start-agents test also passes it
    // plainly. Both spellings must find the processes running from it.
    EXPECT_EQ(0, RunProgramToFile(SetupProgram() + L" stop-agents \"" + hanging + L"\\.\"", kFolder + L"\\output.txt"))
        << ReadFileBytes(kFolder + L"\\output.txt");

    // A zero wait: stop-agents must already have ended the hanging process by the time it returns.
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(stuck.hProcess, 0)) << "not ended by force";
    // The real agent is given 5 seconds to react to the kill event.
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(agent.hProcess, 5000))
        << "the kill event reaches every agent";
    // WAIT_TIMEOUT on a zero wait means the event is no longer signalled: stop-agents reset it
    // after the agents ended.
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(kill, 0)) << "the kill event was left signalled";
    CloseHandle(kill);
    // Only the hanging process should have needed force, so the count is 1.
    EXPECT_NE(std::string::npos, ReadFileBytes(kFolder + L"\\output.txt").find("1 of them ended by force"));
}

// Wine has one session, signed in as this user: the agent starts there with
// that session's token, once.
TEST_F(InstallSetup, StartAgentsStartsWhereNoneWaitsSkipsAServedSessionAndResetsTheKillEvent)
{
    // A real agent is copied in so that the agent started is the one whose personal event is
    // checked below.
    std::wstring folder = AgentFolder(L"start", kAgentProgram);
    // Someone signalled the kill event and still holds it.
    HANDLE kill = CreateEventW(nullptr, TRUE, TRUE, kKillEventName);
    ASSERT_NE(nullptr, kill);

    // The folder is given with a trailing \. here and plainly in the second run below.
    EXPECT_EQ(0, RunProgramToFile(SetupProgram() + L" start-agents \"" + folder + L"\\.\"", kFolder + L"\\output.txt"))
        << ReadFileBytes(kFolder + L"\\output.txt");

    std::vector<DWORD> agents = ProcessesOf(folder + L"\\" + kAgentProgram);
    // Exactly one agent: Wine has a single session.
    ASSERT_EQ(1u, agents.size());
    EXPECT_TRUE(EventExists(PersonalEventName()));
    // start-agents reset the kill event, as the zero wait timing out shows.
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(kill, 0));
    // The output names the user in parentheses and the new agent's process id, which must be the
    // one process found.
    EXPECT_NE(std::string::npos, Output().find("(root): agent started (process " + std::to_string(agents[0])))
        << Output();
    // Started once: a second start finds it serving this session.
    EXPECT_EQ(0, RunProgramToFile(SetupProgram() + L" start-agents \"" + folder + L"\"", kFolder + L"\\output.txt"));
    // The same process ids as before: the second run started nothing new.
    EXPECT_EQ(agents, ProcessesOf(folder + L"\\" + kAgentProgram));
    EXPECT_NE(std::string::npos, Output().find("(root): an agent already serves it")) << Output();

    // Signalling the kill event lets the agent end on its own. If it is still running after 5
    // seconds it is terminated, and the event is reset before closing so that it is not left
    // signalled.
    SetEvent(kill);
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, agents[0]);
    ASSERT_NE(nullptr, process);
    if (WaitForSingleObject(process, 5000) != WAIT_OBJECT_0)
        TerminateProcess(process, 1);
    CloseHandle(process);
    ResetEvent(kill);
    CloseHandle(kill);
}

// Runs every case in turn, then checks that none of them wrote to the policy key.
TEST_F(InstallSetup, CheckSettingsFindsEveryBadValueAndWritesNothing)
{
    for (const CheckCase& c : kCheckCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.exitCode, RunWithLines(L"check-settings", c.lines)) << Output();
        EXPECT_NE(std::string::npos, Output().find(c.said)) << Output();
    }
    // Checked once after all the cases: no check-settings run wrote a policy value.
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kPolicyKeyPath));
    // The reason is in orsanto-setup's log too, with the exit code's sentence.
    std::string log = ReadFileBytes(SetupLog());
    EXPECT_NE(std::string::npos, log.find("check-settings not a known property: \"COLOUR\"")) << log;
    EXPECT_NE(std::string::npos, log.find("check-settings exit code 8: an upgrade names another installation folder"))
        << log;
}

// What the rollback puts back: the settings kept before the installation
// (values that were missing go again) and the main key's access list.
TEST_F(InstallSetup, RestoreSettingsPutsBackWhatWasThereBeforeWriteSettingsAndSetRights)
{
    // The earlier access list that set-rights is to replace and restore-settings is to bring back.
    const wchar_t kEarlierAccess[] = L"D:P(A;;KA;;;SY)(A;;KA;;;BA)(A;;KR;;;BU)";
    ASSERT_TRUE(SetPolicyString(L"Client Application", L"C:\\Earlier\\client.exe"));
    ASSERT_TRUE(SetPolicyDword(L"Log", 1));
    // Larger than any setting the agent reads: it comes back whole all the same.
    const std::string big(5000, 'b');
    // 5000 bytes of REG_BINARY, more than any setting the agent reads and of a different type. The
    // restore must keep both its size and its type.
    ASSERT_TRUE(SetRegistryRaw(HKEY_LOCAL_MACHINE, kPolicyKeyPath, L"Target Window Title", REG_BINARY, big.data(),
                               static_cast<DWORD>(big.size())));
    ASSERT_TRUE(SetMainString(L"Shared", L"C:\\jobs\\waiting.ini"));
    ASSERT_TRUE(SetMainKeyAccess(kEarlierAccess));
    // Read back after setting, because the list the system returns is what later reads are
    // compared with, not the literal string given.
    std::wstring earlierAccess = MainKeyAccess();

    // Keeps the current settings under the rollback key for this product code, before anything
    // changes them.
    ASSERT_EQ(0, RunSetup(L"keep-settings {11111111-2222-3333-4444-555555555555}")) << Output();
    ASSERT_EQ(0, WriteSettings({L"CLIENTAPP=C:\\New\\client.exe", L"LOG=0", L"TRANSFERMODE=2", L"LANGUAGE=French",
                                L"WINDOWTITLE=New"}))
        << Output();
    ASSERT_EQ(0, RunWithLines(L"set-rights", {L"RESETMAINKEYACCESS=1"})) << Output();
    // Confirms that the access list and the settings really changed, so the checks after the
    // restore prove something.
    ASSERT_NE(earlierAccess, MainKeyAccess());
    ASSERT_EQ(2u, ReadRegistryValue(HKEY_LOCAL_MACHINE, kPolicyKeyPath, L"Transfer Mode").number);

    EXPECT_EQ(0, RunSetup(L"restore-settings")) << Output();

    EXPECT_EQ(L"C:\\Earlier\\client.exe",
              ReadRegistryValue(HKEY_LOCAL_MACHINE, kPolicyKeyPath, L"Client Application").text);
    EXPECT_EQ(1u, ReadRegistryValue(HKEY_LOCAL_MACHINE, kPolicyKeyPath, L"Log").number);
    // Read with RegGetValueW, because ReadRegistryValue gives only text or a number. RRF_RT_ANY
    // accepts REG_BINARY. The buffer has 16 spare bytes, so a longer value would still fit and
    // show in size, which RegGetValueW sets to the bytes read.
    DWORD type = REG_NONE;
    std::string title(big.size() + 16, '\0');
    DWORD size = static_cast<DWORD>(title.size());
    EXPECT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_LOCAL_MACHINE, kPolicyKeyPath, L"Target Window Title", RRF_RT_ANY, &type,
                                          &title[0], &size));
    EXPECT_EQ(static_cast<DWORD>(REG_BINARY), type);
    EXPECT_EQ(big, title.substr(0, size));
    // Neither value existed before keep-settings: write-settings wrote Transfer Mode, and the pin
    // wrote Message Mode. The restore must delete them again.
    for (const wchar_t* gone : {L"Transfer Mode", L"Message Mode"})
        EXPECT_FALSE(ReadRegistryValue(HKEY_LOCAL_MACHINE, kPolicyKeyPath, gone).exists) << Utf8(gone);
    // LANGUAGE=French created the Defaults key. The restore must remove the key itself, not just
    // its value.
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kPolicyDefaultsKeyPath)) << "an empty Defaults key left";
    EXPECT_EQ(earlierAccess, MainKeyAccess());
    // A main key value that no step touched is still there after the access list is put back.
    EXPECT_EQ(L"C:\\jobs\\waiting.ini", ReadRegistryValue(HKEY_LOCAL_MACHINE, kMainKeyPath, L"Shared").text);
    // The rollback key is deleted once the restore has used it.
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kRollbackKey)) << "what was kept is left behind";
    // Restored once: a second rollback step finds nothing kept and changes nothing.
    EXPECT_EQ(0, RunSetup(L"restore-settings")) << Output();
    EXPECT_EQ(1u, ReadRegistryValue(HKEY_LOCAL_MACHINE, kPolicyKeyPath, L"Log").number);
}

// A commit drops what was kept, and the values written stay.
TEST_F(InstallSetup, ForgetSettingsKeepsWhatWasWritten)
{
    // Keeps the settings first, so that forget-settings has something to drop.
    ASSERT_EQ(0, RunSetup(L"keep-settings {11111111-2222-3333-4444-555555555555}")) << Output();
    ASSERT_EQ(0, WriteSettings({L"TRANSFERMODE=1"})) << Output();
    EXPECT_EQ(0, RunSetup(L"forget-settings")) << Output();
    // forget-settings deletes the kept settings.
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kRollbackKey));
    EXPECT_EQ(0, RunSetup(L"restore-settings")) << Output();
    // The restore after forget-settings had nothing to put back, so the value written stays.
    EXPECT_EQ(1u, ReadRegistryValue(HKEY_LOCAL_MACHINE, kPolicyKeyPath, L"Transfer Mode").number);
}

// A value the older product's removal took away comes back from what was
// kept before it, unless the upgrade gives the property.
TEST_F(InstallSetup, WriteSettingsBringsBackAKeptValueRemovedSince)
{
    ASSERT_TRUE(SetPolicyString(L"Target Window Class", L"Client"));
    ASSERT_TRUE(SetPolicyDword(L"Transfer Mode", 1));
    ASSERT_TRUE(SetPolicyDword(L"Log", 1));
    ASSERT_EQ(0, RunSetup(L"keep-settings {11111111-2222-3333-4444-555555555555}")) << Output();
    // Deleting the policy key takes the place of the older product's removal, which takes the
    // values away after keep-settings kept them.
    DeletePolicyKey();

    // Only TRANSFERMODE is given. Every other value must come from what keep-settings kept.
    ASSERT_EQ(0, WriteSettings({L"TRANSFERMODE=2"})) << Output();

    EXPECT_EQ(L"Client", ReadRegistryValue(HKEY_LOCAL_MACHINE, kPolicyKeyPath, L"Target Window Class").text);
    // A property the run gives wins over the kept value (1).
    EXPECT_EQ(2u, ReadRegistryValue(HKEY_LOCAL_MACHINE, kPolicyKeyPath, L"Transfer Mode").number);
    // The kept Log (1) comes back rather than the pinned 0. The pin only fills a value that
    // neither the run nor the kept settings supply.
    EXPECT_EQ(1u, ReadRegistryValue(HKEY_LOCAL_MACHINE, kPolicyKeyPath, L"Log").number) << "pinned over the kept value";
    // Message Mode was never kept, so the pin writes 0.
    EXPECT_EQ(0u, ReadRegistryValue(HKEY_LOCAL_MACHINE, kPolicyKeyPath, L"Message Mode").number);
}

// The log is created by set-rights with its byte-order mark; a folder at its
// path is a warning, not a failure, and is left as it is.
TEST_F(InstallSetup, SetRightsCreatesTheLogAndLeavesAFolderInItsPlace)
{
    // Logging is turned on in the policy before set-rights runs.
    ASSERT_TRUE(SetPolicyDword(L"Log", 1));
    DeleteLog();
    EXPECT_EQ(0, RunSetup(L"set-rights")) << Output();
    // The file holds the two bytes of the byte-order mark and nothing else.
    EXPECT_EQ("\xFF\xFE", ReadFileBytes(kLogFilePath));

    DeleteLog();
    // A folder now stands at the log's path.
    ASSERT_TRUE(CreateDirectoryW(kLogFilePath, nullptr));
    EXPECT_EQ(0, RunSetup(L"set-rights")) << Output();
    // The warning names C:\vp_log.txt, the path this test knows as kLogFilePath.
    EXPECT_NE(std::string::npos, Output().find("warning: C:\\vp_log.txt is a folder")) << Output();
    DWORD attributes = GetFileAttributesW(kLogFilePath);
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
    // Removed by the test itself, because the log's path lies outside kFolder and TearDown does
    // not remove it.
    RemoveDirectoryW(kLogFilePath);
}

// Every session with a signed-in user, one by one (through a stand-in for
// the session list: this machine has one session): a served session is left
// alone, one whose user's token cannot be had is told and keeps no other
// from its agent, and this user's session gets the real agent.
TEST_F(InstallSetup, StartAgentsGoesThroughEverySession)
{
    std::wstring folder = AgentFolder(L"sessions", kAgentProgram);
    wchar_t user[256];
    DWORD size = ARRAYSIZE(user);
    // The user name is needed for the session list and for the agent-started line this test looks
    // for.
    ASSERT_TRUE(GetUserNameW(user, &size));
    DWORD session = 0;
    ASSERT_TRUE(ProcessIdToSessionId(GetCurrentProcessId(), &session));
    // An event named after session 7's user and session number, kept open while the program runs,
    // makes session 7 look served. No agent runs for it.
    HANDLE served = CreateEventW(nullptr, TRUE, FALSE, L"Global\\ghost_Orsanto_printevent_SESSION7");
    ASSERT_NE(nullptr, served);
    // Parsed as id:user pairs separated by semicolons. Session 7 looks served, session 9's user
    // has no obtainable token, and this process's own session and user come last.
    std::wstring sessions = L"7:ghost;9:bob;" + std::to_wstring(session) + L":" + user;
    // Set in this process so that the program started next inherits it.
    ASSERT_TRUE(SetEnvironmentVariableW(L"ORSANTO_TEST_SESSIONS", sessions.c_str()));
    int code = RunProgramToFile(L"\"" + BinDir() + L"\\orsanto-setup-sessions-double.exe\" start-agents \"" + folder +
                                    L"\"",
                                kFolder + L"\\output.txt");
    // Cleared and closed before any assertion can end the test early, so neither outlives this
    // run.
    SetEnvironmentVariableW(L"ORSANTO_TEST_SESSIONS", nullptr);
    CloseHandle(served);

    // Exit code 6 rather than 0, even though the last session's agent started. The failure for
    // session 9 did not keep the session after it from its agent.
    EXPECT_EQ(6, code) << Output();
    EXPECT_NE(std::string::npos, Output().find("session 7 (ghost): an agent already serves it")) << Output();
    EXPECT_NE(std::string::npos, Output().find("session 9 (bob): the user's token cannot be had")) << Output();
    EXPECT_NE(std::string::npos, Output().find("(" + Utf8(user) + "): agent started")) << Output();
    // Only this user's session got an agent. Session 7 was only marked served, and session 9 had
    // no token.
    EXPECT_EQ(1u, ProcessesOf(folder + L"\\" + kAgentProgram).size());
    EXPECT_TRUE(EventExists(PersonalEventName()));
}

// What an attempt that neither committed nor rolled back kept (cancelled,
// or its machine stopped) is never taken for the settings in place: a new
// attempt of the same product keeps anew, and its rollback restores what
// was there when it started.
TEST_F(InstallSetup, KeepSettingsNeverTrustsWhatAnEarlierAttemptLeft)
{
    const wchar_t kProduct[] = L"{11111111-2222-3333-4444-555555555555}";
    // The stale value is kept by an attempt that never commits or rolls back.
    ASSERT_TRUE(SetPolicyString(L"Target Window Class", L"Stale"));
    ASSERT_EQ(0, RunSetup(std::wstring(L"keep-settings ") + kProduct)) << Output();
    // Both values change after the stale keep. Transfer Mode did not exist when the stale keep
    // ran.
    ASSERT_TRUE(SetPolicyString(L"Target Window Class", L"Current"));
    ASSERT_TRUE(SetPolicyDword(L"Transfer Mode", 2));

    // Keeps again for the same product, which must replace what the earlier attempt kept.
    ASSERT_EQ(0, RunSetup(std::wstring(L"keep-settings ") + kProduct)) << Output();
    ASSERT_EQ(0, WriteSettings({L"WINDOWCLASS=New", L"TRANSFERMODE=1"})) << Output();
    ASSERT_EQ(0, RunSetup(L"restore-settings")) << Output();

    // Current, not Stale: the restore used the new keep. Transfer Mode 2 proves the same, because
    // the stale keep had no Transfer Mode to restore.
    EXPECT_EQ(L"Current", ReadRegistryValue(HKEY_LOCAL_MACHINE, kPolicyKeyPath, L"Target Window Class").text);
    EXPECT_EQ(2u, ReadRegistryValue(HKEY_LOCAL_MACHINE, kPolicyKeyPath, L"Transfer Mode").number);
}

// The main key's list: the package's where the key is new, where it holds
// only what it inherits, or where asked; a site's own list stays.
TEST_F(InstallSetup, SetRightsKeepsASitesOwnMainKeyAccessList)
{
    // The access list the package sets on the main key.
    const wchar_t kPackage[] = L"D:P(A;CI;KA;;;BA)(A;CI;KA;;;SY)(A;;0x2001b;;;BU)(A;CIIO;KR;;;BU)";
    struct Case {
        const char* what;
        const wchar_t* before;  // null: no key
        std::vector<std::wstring> lines;
        // True when set-rights must leave the list as it was. False when the package's list must
        // be there afterwards.
        bool kept;
    };
    const Case cases[] = {
        {"a new key", nullptr, {}, false},
        {"a list inherited from above", L"D:AI(A;CIID;KA;;;SY)(A;CIID;KA;;;BA)(A;CIID;KR;;;BU)", {}, false},
        {"the package's list", kPackage, {}, false},
        {"a site's own list", L"D:P(A;CI;KA;;;SY)(A;CI;KA;;;BA)(A;;0x2001f;;;BU)", {}, true},
        {"a site's own list, reset on request", L"D:P(A;CI;KA;;;SY)(A;CI;KA;;;BA)(A;;0x2001f;;;BU)",
         {L"RESETMAINKEYACCESS=1"}, false},
    };
    // Applied and read back once, so that each case compares with the list in the form the system
    // returns it.
    ASSERT_TRUE(SetMainKeyAccess(kPackage));
    const std::wstring package = MainKeyAccess();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts without a main key. A null before leaves it that way, so set-rights
        // creates it.
        DeleteMainKey();
        if (c.before != nullptr) {
            ASSERT_TRUE(SetMainKeyAccess(c.before));
        }
        std::wstring before = MainKeyAccess();
        // The output file gathers every run's; this run's is what it gained.
        size_t outputSize = Output().size();
        EXPECT_EQ(0, RunWithLines(L"set-rights", c.lines)) << Output();
        std::string said = Output().substr(outputSize);
        EXPECT_EQ(c.kept ? before : package, MainKeyAccess());
        // The message appears exactly when the list was kept.
        EXPECT_EQ(c.kept, said.find("the site's own access list is kept") != std::string::npos) << said;
    }
    // An unknown property fails set-rights with exit code 1, as it fails the other commands.
    EXPECT_EQ(1, RunWithLines(L"set-rights", {L"COLOUR=blue"})) << Output();
}

// A folder outside Program Files gets a list of its own, created with it
// when missing; a rollback removes what it created and puts an earlier list
// back. (Wine keeps no list for files: the list itself is checked in
// process.)
TEST_F(InstallSetup, ProtectFolderGivesAFolderOutsideProgramFilesItsOwnList)
{
    // The Program Files folder is given with a trailing \. as the second argument. A folder under
    // it keeps what it inherits.
    const std::wstring programFiles = L"\"C:\\Program Files\\.\"";
    const std::wstring created = kFolder + L"\\new\\Orsanto";
    // keep-settings runs first, so protect-folder has a rollback key to record in.
    ASSERT_EQ(0, RunSetup(L"keep-settings {11111111-2222-3333-4444-555555555555}")) << Output();
    // Neither new nor new\Orsanto exists yet, so protect-folder must create both levels.
    EXPECT_EQ(0, RunSetup(L"protect-folder \"" + created + L"\\.\" " + programFiles)) << Output();
    EXPECT_TRUE(FileExists(created));
    EXPECT_NE(std::string::npos, Output().find(Utf8(created) + " created: only administrators")) << Output();
    // Recorded as created, without the \. it was given with.
    EXPECT_EQ(created, ReadRegistryValue(HKEY_LOCAL_MACHINE, kRollbackKey, L"Install Folder").text);
    // No earlier access list is recorded, because the folder did not exist. The restore removes
    // the folder instead.
    EXPECT_FALSE(ReadRegistryValue(HKEY_LOCAL_MACHINE, kRollbackKey, L"Install Folder Access").exists);
    EXPECT_EQ(0, RunSetup(L"restore-settings")) << Output();
    EXPECT_FALSE(FileExists(created)) << "the folder it created is left";

    const std::wstring existing = kFolder + L"\\existing";
    ASSERT_TRUE(CreateDirectoryW(existing.c_str(), nullptr));
    ASSERT_EQ(0, RunSetup(L"keep-settings {11111111-2222-3333-4444-555555555555}")) << Output();
    EXPECT_EQ(0, RunSetup(L"protect-folder \"" + existing + L"\" " + programFiles)) << Output();
    // For a folder that already existed, the earlier owner and list are recorded as security
    // descriptor text.
    std::wstring kept = ReadRegistryValue(HKEY_LOCAL_MACHINE, kRollbackKey, L"Install Folder Access").text;
    // SDDL begins with the owner part (O:), and the list follows as the D: part.
    EXPECT_EQ(0u, kept.find(L"O:")) << Utf8(kept) << ": the earlier owner and list are kept";
    EXPECT_NE(std::wstring::npos, kept.find(L"D:")) << Utf8(kept);
    EXPECT_EQ(0, RunSetup(L"restore-settings")) << Output();
    EXPECT_NE(std::string::npos, Output().find("the earlier access list is restored")) << Output();
    // The restore puts back the access list but leaves a folder it did not create.
    EXPECT_TRUE(FileExists(existing));

    struct Case {
        const char* what;
        std::wstring folder;
        int exitCode;
        const char* said;
    };
    // The exit codes expected: 0 for a folder inside Program Files, 2 for a drive's root and 9 for
    // a file.
    const Case cases[] = {
        {"inside Program Files", L"\"C:\\Program Files\\Orsanto\\.\"", 0, "it keeps the access list it inherits"},
        {"a drive's root", L"D:\\", 2, "is a drive's root"},
        {"a file, not a folder", L"\"" + kFolder + L"\\output.txt\"", 9, "cannot be opened as a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.exitCode, RunSetup(L"protect-folder " + c.folder + L" " + programFiles)) << Output();
        EXPECT_NE(std::string::npos, Output().find(c.said)) << Output();
    }
}

// orsanto-setup.log stays bounded: past its limit the older half goes at
// the next start, from the start of a line, and the newest lines stay.
TEST_F(InstallSetup, TheSetupLogKeepsItsNewestLines)
{
    std::string old;
    // Builds more than 1100 KiB of numbered lines with a fixed timestamp prefix. Each line
    // differs, so the last one can be found.
    for (int i = 0; old.size() < 1100 * 1024; ++i)
        old += "2026-01-01 00:00:00 [1] old line " + std::to_string(i) + "\r\n";
    ASSERT_TRUE(WriteFileBytes(SetupLog(), old));

    // Any command will do: the log is trimmed when orsanto-setup starts.
    EXPECT_EQ(0, RunSetup(L"forget-settings")) << Output();

    std::string log = ReadFileBytes(SetupLog());
    // Once the older half has gone, the log must be no larger than 600 KiB.
    EXPECT_LE(log.size(), 600u * 1024);
    // At offset 0 the log begins with a whole old line, so the cut fell at the start of a line.
    EXPECT_EQ(0u, log.find("2026-01-01 00:00:00 [1] old line ")) << log.substr(0, 80);
    // old ends in \r\n, so searching backwards from three characters before its end finds where
    // the last line begins. last includes that line's line break.
    std::string last = old.substr(old.rfind("2026-01-01", old.size() - 3));
    EXPECT_NE(std::string::npos, log.find(last)) << "the newest old line is gone";
    // This run's own line is written after the trim, at the end of the log.
    EXPECT_NE(std::string::npos, log.find("forget-settings exit code 0")) << log.substr(log.size() - 200);
}
