// The installation as the package tests see it; see installation.h.
#include "installation.h"

#include <windows.h>

#include <msi.h>

#include "core/constants.h"
#include "core/scoped.h"
#include "support/agent.h"
#include "support/files.h"
#include "support/log.h"
#include "support/processes.h"
#include "support/registry.h"
#include "support/text.h"
#include "support/wait.h"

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

constexpr DWORD kAgentEndMs = 5000;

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
    for (const std::wstring& product : InstalledProducts())
        Msiexec(L"/x " + product, L"cleanup", nullptr);

    // Whatever the package started and left running, this test caused. The
    // kill event is held while the agents end, so that it can be reset for
    // the agents of the next test.
    ScopedHandle kill(OpenEventW(EVENT_MODIFY_STATE, FALSE, kKillEventName));
    if (kill.IsValid())
        SetEvent(kill.Get());
    WaitUntil([] { return ProcessesOf(kInstalledAgent).empty(); }, kAgentEndMs);
    if (kill.IsValid())
        ResetEvent(kill.Get());
    kill.Reset();
    EndProcessesIn(kInstallFolder, kAgentProgram);
    EndProcessesIn(L"C:\\Other\\Orsanto", kAgentProgram);
    EndProcessesIn(std::wstring(kInstallFolder) + L"\\tools", L"orsanto-sample-client.exe");

    DeletePolicyKey();
    DeleteMainKey();
    DeleteRegistryTree(HKEY_LOCAL_MACHINE, kSetupKey);
    DeleteFileW(SetupLog().c_str());
    DeleteRegistryValue(HKEY_LOCAL_MACHINE, kRunKey, kRunValue);
    DeleteLog();
    DeleteFolderTree(kInstallFolder);
}
