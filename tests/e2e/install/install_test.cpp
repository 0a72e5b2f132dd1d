// The installer package as an administrator uses it: installed silently
// with properties by Wine's msiexec, upgraded from an older version,
// removed; the agent it installs started, stopped and delivering.
#include <windows.h>

#include <aclapi.h>
#include <msi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/constants.h"
#include "installation.h"
#include "support/agent.h"
#include "support/events.h"
#include "support/files.h"
#include "support/job_files.h"
#include "support/log.h"
#include "support/processes.h"
#include "support/registry.h"
#include "support/text.h"
#include "support/wait.h"
#include "support/window_text.h"

namespace {

const std::wstring kTools = std::wstring(kInstallFolder) + L"\\tools";
const std::wstring kSampleClient = kTools + L"\\orsanto-sample-client.exe";
const std::wstring kJobs = std::wstring(kTestFolder) + L"\\jobs";

struct ExpectedValue {
    const wchar_t* key;
    const wchar_t* name;
    DWORD type;
    const wchar_t* text;  // REG_SZ
    DWORD number;         // REG_DWORD
};

// Every property, as the silent install below gives it.
const std::wstring kEveryProperty =
    L"TRANSFERMODE=1 CLIENTAPP=\"C:\\Program Files\\Orsanto\\tools\\orsanto-sample-client.exe\" "
    L"WINDOWCLASS=OrsantoSampleClient WINDOWTITLE=\"Orsanto sample client\" CLIPBOARDFORMAT=\"Orsanto job\" "
    L"MESSAGEID=0x8001 LOG=1 MESSAGEMODE=1 LANGUAGE=German JOBFOLDER=C:\\orsanto-tests\\install\\jobs";

const ExpectedValue kEveryValue[] = {
    {kPolicyKeyPath, L"Transfer Mode", REG_DWORD, nullptr, 1},
    {kPolicyKeyPath, L"Client Application", REG_SZ, L"C:\\Program Files\\Orsanto\\tools\\orsanto-sample-client.exe", 0},
    {kPolicyKeyPath, L"Target Window Class", REG_SZ, L"OrsantoSampleClient", 0},
    {kPolicyKeyPath, L"Target Window Title", REG_SZ, L"Orsanto sample client", 0},
    {kPolicyKeyPath, L"Clipboard Format", REG_SZ, L"Orsanto job", 0},
    {kPolicyKeyPath, L"Message ID", REG_DWORD, nullptr, 0x8001},
    {kPolicyKeyPath, L"Log", REG_DWORD, nullptr, 1},
    {kPolicyKeyPath, L"Message Mode", REG_DWORD, nullptr, 1},
    {kPolicyKeyPath, L"Job Folder", REG_SZ, L"C:\\orsanto-tests\\install\\jobs", 0},
    {kPolicyDefaultsKeyPath, L"Language", REG_SZ, L"German", 0},
};

void ExpectValue(const ExpectedValue& expected)
{
    SCOPED_TRACE(Utf8(std::wstring(expected.key) + L" " + expected.name));
    RegistryValue value = ReadRegistryValue(HKEY_LOCAL_MACHINE, expected.key, expected.name);
    ASSERT_TRUE(value.exists);
    EXPECT_EQ(expected.type, value.type);
    if (expected.type == REG_SZ)
        EXPECT_EQ(std::wstring(expected.text), value.text);
    else
        EXPECT_EQ(expected.number, value.number);
}

std::vector<RegistryValue> PolicyValues()
{
    std::vector<RegistryValue> values;
    for (const ExpectedValue& expected : kEveryValue)
        values.push_back(ReadRegistryValue(HKEY_LOCAL_MACHINE, expected.key, expected.name));
    return values;
}

bool SameValues(const std::vector<RegistryValue>& a, const std::vector<RegistryValue>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].exists != b[i].exists || a[i].type != b[i].type || a[i].text != b[i].text ||
            a[i].number != b[i].number)
            return false;
    }
    return true;
}

// The one agent running from the installation folder, or 0.
DWORD WaitForInstalledAgent(DWORD notThisOne = 0)
{
    DWORD found = 0;
    WaitUntil(
        [&] {
            std::vector<DWORD> agents = ProcessesOf(kInstalledAgent);
            found = agents.size() == 1 && agents[0] != notThisOne ? agents[0] : 0;
            return found != 0;
        },
        15000);
    return found;
}

struct ExpectedAce {
    WELL_KNOWN_SID_TYPE who;
    ACCESS_MASK mask;
    BYTE flags;
};

// The access list of HKLM\Software\Orsanto as the package sets it: users
// set values (hand-off values, which they also delete) but make no subkeys
// and change no access list.
const ExpectedAce kMainKeyAces[] = {
    {WinBuiltinAdministratorsSid, KEY_ALL_ACCESS, CONTAINER_INHERIT_ACE},
    {WinLocalSystemSid, KEY_ALL_ACCESS, CONTAINER_INHERIT_ACE},
    {WinBuiltinUsersSid, KEY_READ | KEY_SET_VALUE, 0},
    {WinBuiltinUsersSid, KEY_READ, CONTAINER_INHERIT_ACE | INHERIT_ONLY_ACE},
};

void ExpectMainKeyAccessList()
{
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    std::wstring name = std::wstring(L"MACHINE\\") + kMainKeyPath;
    ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS),
              GetNamedSecurityInfoW(&name[0], SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                    nullptr, &descriptor));
    // Whether the list is protected from inheritance cannot be read back
    // under Wine (the flag is not kept); the entries can.
    ASSERT_NE(nullptr, dacl);
    ASSERT_EQ(ARRAYSIZE(kMainKeyAces), dacl->AceCount);
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        SCOPED_TRACE(i);
        ACCESS_ALLOWED_ACE* ace = nullptr;
        ASSERT_TRUE(GetAce(dacl, i, reinterpret_cast<void**>(&ace)));
        EXPECT_EQ(ACCESS_ALLOWED_ACE_TYPE, ace->Header.AceType);
        EXPECT_EQ(kMainKeyAces[i].flags, ace->Header.AceFlags);
        EXPECT_EQ(kMainKeyAces[i].mask, ace->Mask);
        EXPECT_TRUE(IsWellKnownSid(&ace->SidStart, kMainKeyAces[i].who));
    }
    LocalFree(descriptor);
}

// A repair as Wine's msiexec takes it (it has no /f for an installed
// product): the same as msiexec /fomus.
const wchar_t kRepair[] = L"REINSTALL=ALL REINSTALLMODE=omus";

// What orsanto-setup.log gained since it was size bytes long.
std::string SetupLogSince(size_t size)
{
    std::string log = ReadFileBytes(SetupLog());
    return log.size() > size ? log.substr(size) : "";
}

// The error messages an installation sends its interface.
INT CALLBACK CollectErrors(void* context, UINT type, LPCWSTR message)
{
    if ((type & 0xFF000000) == INSTALLMESSAGE_ERROR && message != nullptr)
        static_cast<std::vector<std::wstring>*>(context)->push_back(message);
    return IDOK;
}

}  // namespace

class InstallPackage : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FileExists(PackagePath())) << Utf8(PackagePath());
        RemoveEverythingInstalled();
        DeleteFolderTree(kJobs);
        CreateDirectoryW(kJobs.c_str(), nullptr);
    }

    void TearDown() override
    {
        EndClient();
        RemoveEverythingInstalled();
        DeleteFolderTree(kJobs);
    }

    void EndClient()
    {
        if (client_.hProcess != nullptr) {
            TerminateProcess(client_.hProcess, 0);
            WaitForSingleObject(client_.hProcess, 5000);
            CloseHandle(client_.hProcess);
            CloseHandle(client_.hThread);
        }
        client_ = {};
    }

    // Installs with every property; *agent: the agent the package started.
    void InstallWithEveryProperty(DWORD* agent)
    {
        std::string report;
        ASSERT_EQ(0, Install(PackagePath(), kEveryProperty, L"install", &report)) << report;
        *agent = WaitForInstalledAgent();
        ASSERT_NE(0u, *agent) << "the package started no agent";
    }

    // Whether the client started last has the window the agent looks for.
    bool ClientWindowOpen() const
    {
        HWND window = FindWindowW(L"OrsantoSampleClient", L"Orsanto sample client");
        DWORD owner = 0;
        if (window != nullptr)
            GetWindowThreadProcessId(window, &owner);
        return owner != 0 && owner == client_.dwProcessId;
    }

    PROCESS_INFORMATION client_ = {};
};

TEST_F(InstallPackage, SilentInstallWritesEveryPropertyAndTheAgentDelivers)
{
    std::string report;
    ASSERT_EQ(0, Install(PackagePath(), kEveryProperty, L"install", &report)) << report;

    const wchar_t* const installed[] = {L"orsanto-agent.exe", L"orst.lng", L"tools\\orsanto-check.exe",
                                        L"tools\\orsanto-print.exe", L"tools\\orsanto-sample-client.exe",
                                        L"tools\\orsanto-setup.exe"};
    for (const wchar_t* file : installed)
        EXPECT_TRUE(FileExists(std::wstring(kInstallFolder) + L"\\" + file)) << Utf8(file);
    for (const wchar_t* standIn : {L"CustomRoutine.exe", L"progress.exe", L"orstdisp.exe"})
        EXPECT_FALSE(FileExists(std::wstring(kInstallFolder) + L"\\" + standIn)) << Utf8(standIn);

    // Programs and Features
    std::vector<std::wstring> products = InstalledProducts();
    ASSERT_EQ(1u, products.size());
    std::wstring entry = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + products[0];
    EXPECT_EQ(L"Orsanto", ReadRegistryValue(HKEY_LOCAL_MACHINE, entry.c_str(), L"DisplayName").text);
    EXPECT_EQ(L"Orsanto", ReadRegistryValue(HKEY_LOCAL_MACHINE, entry.c_str(), L"Publisher").text);
    EXPECT_EQ(L"" ORSANTO_PACKAGE_VERSION,
              ReadRegistryValue(HKEY_LOCAL_MACHINE, entry.c_str(), L"DisplayVersion").text);
    EXPECT_EQ(std::wstring(kInstallFolder) + L"\\",
              ReadRegistryValue(HKEY_LOCAL_MACHINE, entry.c_str(), L"InstallLocation").text);
    EXPECT_NE(L"", ReadRegistryValue(HKEY_LOCAL_MACHINE, entry.c_str(), L"Contact").text);

    RegistryValue run = ReadRegistryValue(HKEY_LOCAL_MACHINE, kRunKey, kRunValue);
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), run.type);
    EXPECT_EQ(L"\"" + std::wstring(kInstalledAgent) + L"\"", run.text);
    for (const ExpectedValue& expected : kEveryValue)
        ExpectValue(expected);
    EXPECT_FALSE(ReadRegistryValue(HKEY_LOCAL_MACHINE, kMainKeyPath, L"Transfer Mode").exists)
        << "settings go to the policy key";
    ExpectMainKeyAccessList();
    EXPECT_NE(std::string::npos, ReadFileBytes(SetupLog()).find("protect-folder C:\\Program Files\\Orsanto lies in C:\\Program Files: it keeps"))
        << ReadFileBytes(SetupLog());

    // The package started the agent, which logs (Log from the policy key)
    // after the byte-order mark the package wrote.
    ASSERT_NE(0u, WaitForInstalledAgent());
    EXPECT_TRUE(WaitUntil([] { return ReadLogText().find(L"Agent started.") != std::wstring::npos; }, 10000));
    std::string log = ReadFileBytes(kLogFilePath);
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ("\xFF\xFE", log.substr(0, 2));
    EXPECT_NE("\xFF\xFE", log.substr(2, 2)) << "one byte-order mark";

    // The printer side's software puts the converter beside the agent (the
    // package has none); the sample client waits for jobs, as configured.
    ASSERT_TRUE(CopyProgram(kInstallFolder, kConverterFileName));
    ASSERT_TRUE(StartProcess(kSampleClient, L"", &client_));
    ASSERT_TRUE(WaitUntil([this] { return ClientWindowOpen(); }, 15000));
    std::wstring checkOutput = std::wstring(kTestFolder) + L"\\check.txt";
    EXPECT_EQ(0, RunProgramToFile(L"\"" + kTools + L"\\orsanto-check.exe\"", checkOutput))
        << ReadFileBytes(checkOutput);

    // A document printed reaches the sample client: it shows the path it
    // received, the JobID and both pages.
    std::wstring printOutput = std::wstring(kTestFolder) + L"\\print.txt";
    EXPECT_EQ(0, RunProgramToFile(L"\"" + kTools + L"\\orsanto-print.exe\" --pages 2 --job-id 41 --folder " + kJobs,
                                  printOutput))
        << ReadFileBytes(printOutput);
    std::vector<PrintedJob> printed = PrintedJobs(ReadFileBytes(printOutput));
    ASSERT_EQ(1u, printed.size()) << ReadFileBytes(printOutput);
    std::wstring shown;
    EXPECT_TRUE(WaitUntilSampleClientShowsJob(L"Received by copy-data message: " + printed[0].path, 41, 2, 20000,
                                              &shown))
        << Utf8(shown);
}

TEST_F(InstallPackage, UpgradeKeepsTheSettingsAndRestartsTheAgent)
{
    std::string report;
    ASSERT_EQ(0, Install(PreviousPackagePath(), kEveryProperty, L"install-previous", &report)) << report;
    std::vector<std::wstring> before = InstalledProducts();
    ASSERT_EQ(1u, before.size());
    EXPECT_EQ(L"" ORSANTO_PREVIOUS_VERSION, ProductVersion(before[0]));
    DWORD oldAgent = WaitForInstalledAgent();
    ASSERT_NE(0u, oldAgent);
    HANDLE oldProcess = OpenProcess(SYNCHRONIZE, FALSE, oldAgent);
    ASSERT_NE(nullptr, oldProcess);
    std::vector<RegistryValue> settings = PolicyValues();
    // A job the printer side handed over stays; so does what the log holds.
    ASSERT_TRUE(SetMainString(L"Shared", kJobs + L"\\waiting.ini"));
    ASSERT_TRUE(WaitUntil([] { return ReadLogText().find(L"Waiting for events.") != std::wstring::npos; }, 10000));
    std::string log = ReadFileBytes(kLogFilePath);

    ASSERT_EQ(0, Install(UpgradePackagePath(), L"", L"upgrade", &report)) << report;

    std::vector<std::wstring> after = InstalledProducts();
    ASSERT_EQ(1u, after.size());
    EXPECT_EQ(L"" ORSANTO_PACKAGE_VERSION, ProductVersion(after[0]));
    EXPECT_NE(before[0], after[0]);
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(oldProcess, 0)) << "the old agent still runs";
    CloseHandle(oldProcess);
    EXPECT_NE(0u, WaitForInstalledAgent(oldAgent)) << "no new agent from the installation folder";
    EXPECT_EQ(EventState::NotSignalled, EventStateOf(kKillEventName));

    EXPECT_TRUE(SameValues(settings, PolicyValues())) << "an upgrade without properties changed the settings";
    for (const ExpectedValue& expected : kEveryValue)
        ExpectValue(expected);
    EXPECT_EQ(kJobs + L"\\waiting.ini", ReadRegistryValue(HKEY_LOCAL_MACHINE, kMainKeyPath, L"Shared").text);
    EXPECT_EQ(log, ReadFileBytes(kLogFilePath).substr(0, log.size())) << "the log lost records";
    EXPECT_TRUE(ReadRegistryValue(HKEY_LOCAL_MACHINE, kRunKey, kRunValue).exists);
    EXPECT_TRUE(FileExists(std::wstring(kInstallFolder) + L"\\tools\\orsanto-setup.exe"));

    // The older package's setup program reports the older version: the new
    // package's steps ran its own, and the agents started after the older
    // product's removal (whose own StopAgents signalled the kill event).
    std::string setupLog = ReadFileBytes(SetupLog());
    const std::string now = "(orsanto-setup " ORSANTO_PACKAGE_VERSION ")";
    const std::string older = "(orsanto-setup " ORSANTO_PREVIOUS_VERSION ")";
    size_t upgradeStart = setupLog.find("check-settings started " + now);
    ASSERT_NE(std::string::npos, upgradeStart) << setupLog;
    for (const char* step : {"keep-settings", "stop-agents", "write-settings", "set-rights", "start-agents"}) {
        EXPECT_NE(std::string::npos, setupLog.find(std::string(step) + " started " + now, upgradeStart))
            << step << " did not run from the new package\n" << setupLog;
    }
    size_t olderStop = setupLog.find("stop-agents started " + older, upgradeStart);
    ASSERT_NE(std::string::npos, olderStop) << "the older product's removal did not stop its agents\n" << setupLog;
    EXPECT_LT(olderStop, setupLog.rfind("start-agents started " + now)) << setupLog;
}

TEST_F(InstallPackage, UpgradeWithPropertiesChangesOnlyThoseGiven)
{
    std::string report;
    ASSERT_EQ(0, Install(PreviousPackagePath(), kEveryProperty, L"install-previous", &report)) << report;
    ASSERT_EQ(0, Install(UpgradePackagePath(), L"TRANSFERMODE=2 LANGUAGE=French", L"upgrade", &report)) << report;
    for (const ExpectedValue& expected : kEveryValue) {
        if (wcscmp(expected.name, L"Transfer Mode") == 0)
            ExpectValue({kPolicyKeyPath, L"Transfer Mode", REG_DWORD, nullptr, 2});
        else if (wcscmp(expected.name, L"Language") == 0)
            ExpectValue({kPolicyDefaultsKeyPath, L"Language", REG_SZ, L"French", 0});
        else
            ExpectValue(expected);
    }
}

TEST_F(InstallPackage, RemovalStopsTheAgentAndLeavesJobsHandOffsAndLog)
{
    DWORD agent = 0;
    ASSERT_NO_FATAL_FAILURE(InstallWithEveryProperty(&agent));
    std::string report;
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, agent);
    ASSERT_NE(nullptr, process);
    std::wstring job = kJobs + L"\\job7.ini";
    ASSERT_TRUE(WriteFileBytes(job, "[Document]\r\nJobID=7\r\n"));
    ASSERT_TRUE(SetMainString(L"Shared", job));
    ASSERT_TRUE(WaitUntil([] { return ReadLogText().find(L"Waiting for events.") != std::wstring::npos; }, 10000));
    std::string log = ReadFileBytes(kLogFilePath);

    ASSERT_EQ(0, Uninstall(PackagePath(), L"remove", &report)) << report;

    EXPECT_TRUE(InstalledProducts().empty());
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(process, 0)) << "the agent still runs";
    CloseHandle(process);
    EXPECT_TRUE(ProcessesOf(kInstalledAgent).empty());
    EXPECT_NE(EventState::Signalled, EventStateOf(kKillEventName));
    EXPECT_FALSE(FileExists(kInstallFolder));
    EXPECT_FALSE(ReadRegistryValue(HKEY_LOCAL_MACHINE, kRunKey, kRunValue).exists);
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kPolicyKeyPath)) << "settings left behind";

    EXPECT_TRUE(FileExists(job));
    EXPECT_EQ(job, ReadRegistryValue(HKEY_LOCAL_MACHINE, kMainKeyPath, L"Shared").text);
    EXPECT_EQ(log, ReadFileBytes(kLogFilePath).substr(0, log.size())) << "the log lost records";
}

TEST_F(InstallPackage, ABadPropertyFailsTheInstallAndWritesNoSetting)
{
    std::string report;
    EXPECT_NE(0, Install(PackagePath(), L"TRANSFERMODE=copydata WINDOWCLASS=OrsantoSampleClient", L"bad", &report));
    EXPECT_TRUE(InstalledProducts().empty());
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kPolicyKeyPath));
    EXPECT_FALSE(ReadRegistryValue(HKEY_LOCAL_MACHINE, kRunKey, kRunValue).exists);
}

// Checked up front: a bad property fails the upgrade before anything is
// stopped or written.
TEST_F(InstallPackage, AnUpgradeWithABadPropertyLeavesTheInstalledVersionItsSettingsAndItsAgent)
{
    std::string report;
    ASSERT_EQ(0, Install(PreviousPackagePath(), kEveryProperty, L"install-previous", &report)) << report;
    DWORD agent = WaitForInstalledAgent();
    ASSERT_NE(0u, agent);
    std::vector<RegistryValue> settings = PolicyValues();

    EXPECT_NE(0, Install(PackagePath(), L"TRANSFERMODE=copydata", L"bad-upgrade", &report));

    std::vector<std::wstring> products = InstalledProducts();
    ASSERT_EQ(1u, products.size());
    EXPECT_EQ(L"" ORSANTO_PREVIOUS_VERSION, ProductVersion(products[0]));
    EXPECT_TRUE(SameValues(settings, PolicyValues()));
    EXPECT_TRUE(FileExists(kInstalledAgent));
    EXPECT_EQ(std::vector<DWORD>{agent}, ProcessesOf(kInstalledAgent)) << "the agent was stopped";
    // The reason is in the installer's own log, and where the failed step's
    // message points.
    const std::string reason = "check-settings TRANSFERMODE=\"copydata\" is not a number";
    EXPECT_NE(std::string::npos, MsiexecLog(L"bad-upgrade").find("orsanto-setup: " + reason)) << MsiexecLog(L"bad-upgrade");
    EXPECT_NE(std::string::npos, ReadFileBytes(SetupLog()).find(reason));
}

// Nothing in the main key may stop the agents or hide their reports: "Log"
// and "Message Mode" are pinned when not given, and kept when set earlier.
TEST_F(InstallPackage, LogAndMessageModeArePinnedWhenNotGiven)
{
    ASSERT_TRUE(SetMainDword(L"Log", 1));
    ASSERT_TRUE(SetMainDword(L"Message Mode", 1));
    std::string report;
    ASSERT_EQ(0, Install(PackagePath(), L"", L"install", &report)) << report;
    for (const wchar_t* name : {L"Log", L"Message Mode"}) {
        SCOPED_TRACE(Utf8(name));
        ExpectValue({kPolicyKeyPath, name, REG_DWORD, nullptr, 0});
    }
    EXPECT_NE(0u, WaitForInstalledAgent()) << "the agent ended (Log from the main key?)";
    EXPECT_FALSE(FileExists(kLogFilePath));
}

// A folder where the log belongs is a warning, not a failed installation.
TEST_F(InstallPackage, LoggingInstallsWithAFolderWhereTheLogBelongs)
{
    ASSERT_TRUE(CreateDirectoryW(kLogFilePath, nullptr));
    std::string report;
    EXPECT_EQ(0, Install(PackagePath(), L"LOG=1", L"install", &report)) << report;
    EXPECT_EQ(1u, InstalledProducts().size());
    EXPECT_NE(std::string::npos, ReadFileBytes(SetupLog()).find("set-rights warning: C:\\vp_log.txt is a folder"));
    EXPECT_NE(std::string::npos, MsiexecLog(L"install").find("orsanto-setup: set-rights warning: C:\\vp_log.txt is a folder"))
        << "not in the installer's log";
    DWORD attributes = GetFileAttributesW(kLogFilePath);
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
}

// An upgrade stays in the folder of the installation it replaces, and
// refuses another one.
TEST_F(InstallPackage, AnUpgradeStaysInTheInstalledFolder)
{
    const std::wstring folder = L"C:\\Other\\Orsanto";
    std::string report;
    ASSERT_EQ(0, Install(PreviousPackagePath(), L"INSTALLDIR=\"" + folder + L"\"", L"install-previous", &report))
        << report;
    ASSERT_TRUE(FileExists(folder + L"\\orsanto-agent.exe"));
    // Outside Program Files the folder gets a list of its own before any
    // file goes in (the list itself is checked in process: Wine keeps none
    // for files).
    EXPECT_NE(std::string::npos,
              ReadFileBytes(SetupLog()).find("protect-folder C:\\Other\\Orsanto created: only administrators"))
        << ReadFileBytes(SetupLog());

    EXPECT_NE(0, Install(PackagePath(), L"INSTALLDIR=\"" + std::wstring(kInstallFolder) + L"\"", L"elsewhere", &report));
    std::vector<std::wstring> products = InstalledProducts();
    ASSERT_EQ(1u, products.size());
    EXPECT_EQ(L"" ORSANTO_PREVIOUS_VERSION, ProductVersion(products[0]));
    EXPECT_NE(std::string::npos, ReadFileBytes(SetupLog()).find("an upgrade or a repair installs into the same folder"));

    ASSERT_EQ(0, Install(PackagePath(), L"", L"upgrade", &report)) << report;
    EXPECT_TRUE(FileExists(folder + L"\\orsanto-agent.exe"));
    EXPECT_FALSE(FileExists(kInstalledAgent));
    EXPECT_EQ(L"\"" + folder + L"\\orsanto-agent.exe\"", ReadRegistryValue(HKEY_LOCAL_MACHINE, kRunKey, kRunValue).text);
    EXPECT_TRUE(WaitUntil([&] { return ProcessesOf(folder + L"\\orsanto-agent.exe").size() == 1; }, 15000));
    // Wine removes the older product first, folder and all: the upgrade
    // may find the folder gone and create it anew.
    std::string setupLog = ReadFileBytes(SetupLog());
    size_t first = setupLog.find("protect-folder C:\\Other\\Orsanto");
    EXPECT_NE(std::string::npos, setupLog.find("protect-folder C:\\Other\\Orsanto", first + 1)) << setupLog;

    ASSERT_EQ(0, Uninstall(PackagePath(), L"remove", &report)) << report;
    DeleteFolderTree(L"C:\\Other");
}

// A distribution tool runs the installed package again and again: with
// nothing to change, the agents keep serving and nothing is stopped or
// written; a property given is written, and still nothing restarts.
TEST_F(InstallPackage, ARerunLeavesTheRunningAgentAlone)
{
    DWORD agent = 0;
    ASSERT_NO_FATAL_FAILURE(InstallWithEveryProperty(&agent));
    std::string report;
    std::vector<RegistryValue> settings = PolicyValues();
    size_t logSize = ReadFileBytes(SetupLog()).size();

    ASSERT_EQ(0, Install(PackagePath(), L"", L"rerun", &report)) << report;

    EXPECT_EQ(std::vector<DWORD>{agent}, ProcessesOf(kInstalledAgent));
    std::string since = SetupLogSince(logSize);
    for (const char* step : {"stop-agents", "start-agents", "keep-settings", "write-settings", "set-rights"})
        EXPECT_EQ(std::string::npos, since.find(std::string(step) + " started")) << step << " ran\n" << since;
    EXPECT_TRUE(SameValues(settings, PolicyValues()));
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kRollbackKey));

    logSize = ReadFileBytes(SetupLog()).size();
    ASSERT_EQ(0, Install(PackagePath(), L"TRANSFERMODE=2", L"rerun-property", &report)) << report;
    ExpectValue({kPolicyKeyPath, L"Transfer Mode", REG_DWORD, nullptr, 2});
    EXPECT_EQ(std::vector<DWORD>{agent}, ProcessesOf(kInstalledAgent));
    EXPECT_EQ(std::string::npos, SetupLogSince(logSize).find("stop-agents started")) << SetupLogSince(logSize);
}

// A repair lays the files down again: a tool changed on disk (an older
// version of it here) is replaced, and the agents restart.
TEST_F(InstallPackage, ARepairReplacesAChangedToolAndRestartsTheAgent)
{
    DWORD agent = 0;
    ASSERT_NO_FATAL_FAILURE(InstallWithEveryProperty(&agent));
    std::string report;
    const std::wstring tool = kTools + L"\\orsanto-setup.exe";
    const std::string shipped = ReadFileBytes(tool);
    ASSERT_TRUE(CopyFileW((BinDir() + L"\\orsanto-setup-previous.exe").c_str(), tool.c_str(), FALSE));
    ASSERT_NE(shipped, ReadFileBytes(tool));
    std::vector<RegistryValue> settings = PolicyValues();

    ASSERT_EQ(0, Install(PackagePath(), kRepair, L"repair", &report)) << report;

    EXPECT_TRUE(ReadFileBytes(tool) == shipped) << "the changed tool stayed";
    EXPECT_NE(0u, WaitForInstalledAgent(agent)) << "the agent was not restarted";
    EXPECT_TRUE(SameValues(settings, PolicyValues()));
}

// The package has one feature: removing it is removing the product, with
// the agents stopped, none started and the settings gone.
TEST_F(InstallPackage, RemovingTheAgentFeatureIsARemoval)
{
    DWORD agent = 0;
    ASSERT_NO_FATAL_FAILURE(InstallWithEveryProperty(&agent));
    std::string report;
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, agent);
    ASSERT_NE(nullptr, process);
    size_t logSize = ReadFileBytes(SetupLog()).size();

    ASSERT_EQ(0, Install(PackagePath(), L"REMOVE=Agent", L"remove-feature", &report)) << report;

    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(process, 0)) << "the agent still runs";
    CloseHandle(process);
    EXPECT_FALSE(FileExists(kInstalledAgent));
    EXPECT_TRUE(ProcessesOf(kInstalledAgent).empty());
    std::string since = SetupLogSince(logSize);
    for (const char* step : {"start-agents", "write-settings", "set-rights"})
        EXPECT_EQ(std::string::npos, since.find(std::string(step) + " started")) << step << " ran\n" << since;
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kPolicyKeyPath)) << "settings left behind\n" << since;
}

// An agent an administrator laid down by hand in the folder is stopped
// before its file is replaced, and the package's own agent takes over.
TEST_F(InstallPackage, AFirstInstallStopsAnAgentLaidDownByHand)
{
    ASSERT_TRUE(CreateDirectoryW(kInstallFolder, nullptr));
    ASSERT_TRUE(CopyProgram(kInstallFolder, kAgentProgram));
    PROCESS_INFORMATION handLaid = {};
    ASSERT_TRUE(StartProcess(kInstalledAgent, L"", &handLaid));
    ASSERT_TRUE(WaitUntil([] { return EventExists(PersonalEventName()); }, 15000));

    std::string report;
    EXPECT_EQ(0, Install(PackagePath(), L"", L"install", &report)) << report;

    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(handLaid.hProcess, 0)) << "not stopped";
    CloseHandle(handLaid.hProcess);
    CloseHandle(handLaid.hThread);
    EXPECT_NE(0u, WaitForInstalledAgent(handLaid.dwProcessId));
    EXPECT_NE(std::string::npos, ReadFileBytes(SetupLog()).find("1 agent(s) from C:\\Program Files\\Orsanto stopped"))
        << ReadFileBytes(SetupLog());
}

// A list a site gave the main key stays through a re-install and a repair;
// RESETMAINKEYACCESS=1 gives it the package's.
TEST_F(InstallPackage, ASitesOwnMainKeyAccessListStays)
{
    ASSERT_TRUE(SetMainKeyAccess(L"D:P(A;CI;KA;;;SY)(A;CI;KA;;;BA)(A;;0x2001f;;;BU)"));
    const std::wstring site = MainKeyAccess();
    std::string report;
    ASSERT_EQ(0, Install(PackagePath(), L"", L"install", &report)) << report;
    EXPECT_EQ(site, MainKeyAccess());
    EXPECT_NE(std::string::npos, ReadFileBytes(SetupLog()).find("the site's own access list is kept"));
    ASSERT_EQ(0, Install(PackagePath(), kRepair, L"repair", &report)) << report;
    EXPECT_EQ(site, MainKeyAccess());

    ASSERT_EQ(0, Install(PackagePath(), L"RESETMAINKEYACCESS=1", L"reset", &report)) << report;
    ExpectMainKeyAccessList();
}

// The reason of a failed step reaches the installer's interface as the
// package's own error (what an interactive installation shows and the event
// log keeps), not only its log.
TEST_F(InstallPackage, AFailedStepSendsItsReasonAsAnError)
{
    std::vector<std::wstring> errors;
    MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
    INSTALLUI_HANDLERW previous = MsiSetExternalUIW(CollectErrors, INSTALLLOGMODE_ERROR, &errors);
    UINT result = MsiInstallProductW(PackagePath().c_str(), L"TRANSFERMODE=copydata");
    MsiSetExternalUIW(previous, 0, nullptr);

    EXPECT_EQ(static_cast<UINT>(ERROR_INSTALL_FAILURE), result);
    EXPECT_TRUE(InstalledProducts().empty());
    const std::wstring reason = L"Orsanto setup: check-settings TRANSFERMODE=\"copydata\" is not a number";
    bool said = false;
    std::string all;
    for (const std::wstring& error : errors) {
        said = said || error.find(reason) != std::wstring::npos;
        all += Utf8(error) + "\n";
    }
    EXPECT_TRUE(said) << all;
}
