// The installation as the package tests see it; see installation.h.
#include "installation.h"

#include <windows.h>

#include <msi.h>

#include "core/constants.h"
#include "core/scoped.h"
#include "support/files.h"
#include "support/log.h"
#include "support/message_boxes.h"
#include "support/processes.h"
#include "support/registry.h"
#include "support/text.h"

const wchar_t kProductName[] = L"Orsanto";
const wchar_t kInstallFolder[] = L"C:\\Program Files\\Orsanto";
const wchar_t kInstalledAgent[] = L"C:\\Program Files\\Orsanto\\orsanto-agent.exe";
const wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t kRunValue[] = L"Orsanto agent";
const wchar_t kTestFolder[] = L"C:\\orsanto-tests\\install";
const wchar_t kSetupKey[] = L"Software\\Orsanto Setup";
const wchar_t kRollbackKey[] = L"Software\\Orsanto Setup\\Rollback";

std::wstring SetupLog()
{
    wchar_t windows[MAX_PATH];
    UINT n = GetSystemWindowsDirectoryW(windows, MAX_PATH);
    return std::wstring(windows, n < MAX_PATH ? n : 0) + L"\\Temp\\orsanto-setup.log";
}

namespace {

constexpr DWORD kAgentEndMs = 5000;    // agents ending on the kill event
constexpr DWORD kEndWaitMs = 5000;     // programs ended the hard way
constexpr int kEndLooks = 5;           // looks at the process list at the most
constexpr DWORD kEndLookGapMs = 250;   // longer than a program takes to be listed once started

std::wstring FullPath(const std::wstring& path)
{
    wchar_t full[MAX_PATH];
    DWORD n = GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
    return n > 0 && n < MAX_PATH ? full : path;
}

// The lines of an msiexec log that say what failed, with the programs' output.
std::string FailureReport(const std::wstring& name)
{
    std::string report;
    for (const std::string& line : Lines(ReadFileBytes(std::wstring(kTestFolder) + L"\\" + name + L".log"))) {
        if (line.find("Return value 3") != std::string::npos || line.find("rror") != std::string::npos)
            report += line + "\n";
    }
    return report + ReadFileBytes(std::wstring(kTestFolder) + L"\\" + name + L"-output.txt");
}

// The programs of an installation that a test may leave running: the
// agents of both installation folders the tests use, and the sample client.
const wchar_t* const kInstalledAgents[] = {kInstalledAgent, L"C:\\Other\\Orsanto\\orsanto-agent.exe"};
const wchar_t kInstalledSampleClient[] = L"C:\\Program Files\\Orsanto\\tools\\orsanto-sample-client.exe";

// Handles of running processes, opened to wait for their end or to end them.
class RunningProcesses {
public:
    RunningProcesses() = default;
    ~RunningProcesses()
    {
        for (HANDLE process : handles_)
            CloseHandle(process);
    }
    RunningProcesses(const RunningProcesses&) = delete;
    RunningProcesses& operator=(const RunningProcesses&) = delete;

    // Adds the processes running image now.
    void Open(const std::wstring& image)
    {
        for (DWORD id : ProcessesOf(image)) {
            HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, id);
            if (process != nullptr)
                handles_.push_back(process);
        }
    }
    bool Empty() const { return handles_.empty(); }
    // Waits until every one has ended, at most timeoutMs in all; true when they have.
    bool WaitForEnd(DWORD timeoutMs) const
    {
        ULONGLONG deadline = GetTickCount64() + timeoutMs;
        for (HANDLE process : handles_) {
            ULONGLONG now = GetTickCount64();
            DWORD left = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
            if (WaitForSingleObject(process, left) != WAIT_OBJECT_0)
                return false;
        }
        return true;
    }
    // Ends those still running and waits for their end.
    void End() const
    {
        for (HANDLE process : handles_) {
            if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT)
                TerminateProcess(process, 1);
        }
        WaitForEnd(kEndWaitMs);
    }

private:
    std::vector<HANDLE> handles_;
};

// The agents end on the kill event, held while they end so that it can be
// reset for the agents of the next test; those that do not are ended.
void StopAgents(const RunningProcesses& agents)
{
    ScopedHandle kill(OpenEventW(EVENT_MODIFY_STATE, FALSE, kKillEventName));
    if (kill.IsValid())
        SetEvent(kill.Get());
    agents.WaitForEnd(kAgentEndMs);
    if (kill.IsValid())
        ResetEvent(kill.Get());
    agents.End();
}

// Ends the installation's programs still running, waiting on their handles.
// A program whose start was under way when its starter ended (an agent
// ended while it started the client) is listed only once its start is done:
// after ending any, the list is looked at again a moment later, until a look
// finds none. A first look that finds none waits for nothing.
void EndInstalledPrograms()
{
    for (int look = 0; look < kEndLooks; ++look) {
        if (look > 0)
            Sleep(kEndLookGapMs);
        RunningProcesses agents;
        for (const wchar_t* agent : kInstalledAgents)
            agents.Open(agent);
        RunningProcesses clients;
        clients.Open(kInstalledSampleClient);
        if (agents.Empty() && clients.Empty())
            return;
        if (!agents.Empty())
            StopAgents(agents);
        clients.End();
    }
}

int Msiexec(const std::wstring& arguments, const std::wstring& name, std::string* report)
{
    std::wstring base = std::wstring(kTestFolder) + L"\\" + name;
    DeleteFileW((base + L".log").c_str());
    int code = RunProgramToFile(L"msiexec.exe " + arguments + L" /qn /l*v \"" + base + L".log\"",
                                base + L"-output.txt");
    if (report != nullptr)
        *report = FailureReport(name);
    return code;
}

}  // namespace

// ---- Packages ----------------------------------------------------------------

std::wstring PackagePath()
{
    return FullPath(BinDir() + L"\\..\\orsanto-agent-" ORSANTO_PACKAGE_VERSION L"-x64.msi");
}

std::wstring PreviousPackagePath()
{
    return FullPath(BinDir() + L"\\..\\test-packages\\orsanto-agent-" ORSANTO_PREVIOUS_VERSION L"-x64.msi");
}

std::wstring UpgradePackagePath()
{
    return FullPath(BinDir() + L"\\..\\test-packages\\orsanto-agent-" ORSANTO_PACKAGE_VERSION L"-x64-upgrade.msi");
}

// ---- msiexec -----------------------------------------------------------------

int Install(const std::wstring& package, const std::wstring& properties, const std::wstring& name,
            std::string* report)
{
    return Msiexec(L"/i \"" + package + L"\" " + properties, name, report);
}

int Uninstall(const std::wstring& package, const std::wstring& name, std::string* report)
{
    return Msiexec(L"/x \"" + package + L"\"", name, report);
}

std::string MsiexecLog(const std::wstring& name)
{
    return ReadFileBytes(std::wstring(kTestFolder) + L"\\" + name + L".log");
}

std::vector<std::wstring> InstalledProducts()
{
    // By name rather than by upgrade code: Wine's msi, removing the older
    // product of an upgrade, drops the upgrade code's registration of the
    // newer one as well.
    std::vector<std::wstring> products;
    wchar_t product[39];
    for (DWORD i = 0; MsiEnumProductsW(i, product) == ERROR_SUCCESS; ++i) {
        wchar_t name[64] = L"";
        DWORD size = ARRAYSIZE(name);
        if (MsiGetProductInfoW(product, INSTALLPROPERTY_PRODUCTNAME, name, &size) == ERROR_SUCCESS &&
            wcscmp(name, kProductName) == 0)
            products.push_back(product);
    }
    return products;
}

std::wstring ProductVersion(const std::wstring& productCode)
{
    wchar_t version[64] = L"";
    DWORD size = ARRAYSIZE(version);
    MsiGetProductInfoW(productCode.c_str(), INSTALLPROPERTY_VERSIONSTRING, version, &size);
    return version;
}

void RemoveEverythingInstalled()
{
    CreateDirectoryW(L"C:\\orsanto-tests", nullptr);
    CreateDirectoryW(kTestFolder, nullptr);
    // An agent that shows a box at start-up (its log cannot be opened) ends
    // once the box is closed, rather than hold up the removal's own stop.
    CloseAllMessageBoxes();
    for (const std::wstring& product : InstalledProducts())
        Msiexec(L"/x " + product, L"cleanup", nullptr);
    // Whatever the package started and left running, this test caused.
    EndInstalledPrograms();

    DeletePolicyKey();
    DeleteMainKey();
    DeleteRegistryTree(HKEY_LOCAL_MACHINE, kSetupKey);
    DeleteFileW(SetupLog().c_str());
    DeleteRegistryValue(HKEY_LOCAL_MACHINE, kRunKey, kRunValue);
    DeleteLog();
    DeleteFolderTree(kInstallFolder);
}
