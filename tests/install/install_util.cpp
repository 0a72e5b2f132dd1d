// What the package tests need; see install_util.h.
#include "install_util.h"

#include <msi.h>
#include <tlhelp32.h>

#include <filesystem>

namespace fs = std::filesystem;

const wchar_t kProductName[] = L"Orsanto";
const wchar_t kInstallFolder[] = L"C:\\Program Files\\Orsanto";
const wchar_t kInstalledAgent[] = L"C:\\Program Files\\Orsanto\\orsanto-agent.exe";
const wchar_t kTestFolder[] = L"C:\\orsanto-tests\\install";
const wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t kRunValue[] = L"Orsanto agent";
const wchar_t kMainKey[] = L"Software\\Orsanto";
const wchar_t kPolicyKey[] = L"Software\\Policies\\Orsanto";
const wchar_t kPolicyDefaultsKey[] = L"Software\\Policies\\Orsanto\\Defaults";
const wchar_t kLogPath[] = L"C:\\vp_log.txt";
const wchar_t kKillEvent[] = L"Global\\Orsanto_killevent";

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
    std::string log = ReadBytes(std::wstring(kTestFolder) + L"\\" + name + L".log");
    size_t at = 0;
    while (at < log.size()) {
        size_t end = log.find('\n', at);
        std::string line = log.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.find("Return value 3") != std::string::npos || line.find("rror") != std::string::npos)
            report += line + "\n";
        at = end == std::string::npos ? log.size() : end + 1;
    }
    return report + ReadBytes(std::wstring(kTestFolder) + L"\\" + name + L"-output.txt");
}

int Msiexec(const std::wstring& arguments, const std::wstring& name, std::string* report)
{
    std::wstring base = std::wstring(kTestFolder) + L"\\" + name;
    DeleteFileW((base + L".log").c_str());
    int code = RunToEnd(L"msiexec.exe " + arguments + L" /qn /l*v \"" + base + L".log\"", base + L"-output.txt");
    if (report != nullptr)
        *report = FailureReport(name);
    return code;
}

}  // namespace

// ---- Files -----------------------------------------------------------------

std::wstring BinFolder()
{
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, n);
    return folder.substr(0, folder.find_last_of(L'\\'));
}

std::wstring PackagePath()
{
    return FullPath(BinFolder() + L"\\..\\orsanto-agent-" ORSANTO_PACKAGE_VERSION L"-x64.msi");
}

std::wstring PreviousPackagePath()
{
    return FullPath(BinFolder() + L"\\..\\test-packages\\orsanto-agent-" ORSANTO_PREVIOUS_VERSION L"-x64.msi");
}

bool FileExists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ReadBytes(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "";
    std::string bytes;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0)
        bytes.append(buffer, read);
    CloseHandle(file);
    return bytes;
}

bool WriteBytes(const std::wstring& path, const std::string& bytes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
              written == bytes.size();
    CloseHandle(file);
    return ok;
}

void RemoveTree(const std::wstring& path)
{
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

// ---- Processes ---------------------------------------------------------------

int RunToEnd(const std::wstring& commandLine, const std::wstring& outputFile, DWORD timeoutMs)
{
    SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
    HANDLE output = CreateFileW(outputFile.empty() ? L"NUL" : outputFile.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_ALWAYS, 0, nullptr);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    if (output != INVALID_HANDLE_VALUE) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = output;
        startup.hStdError = output;
    }
    PROCESS_INFORMATION process = {};
    bool started = false;
    // Wine can fail to start a process under load: retried here, never in the product.
    for (int attempt = 0; attempt < 5 && !started; ++attempt) {
        std::wstring writable = commandLine;
        started = CreateProcessW(nullptr, &writable[0], nullptr, nullptr, output != INVALID_HANDLE_VALUE,
                                 CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process) != FALSE;
        if (!started)
            Sleep(200);
    }
    if (output != INVALID_HANDLE_VALUE)
        CloseHandle(output);
    if (!started)
        return -1;
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &code);
    else
        TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

bool StartProcess(const std::wstring& commandLine, PROCESS_INFORMATION* process)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::wstring writable = commandLine;
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        if (CreateProcessW(nullptr, &writable[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, process))
            return true;
        Sleep(200);
    }
    return false;
}

std::vector<DWORD> ProcessesOf(const std::wstring& image)
{
    std::vector<DWORD> found;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return found;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, entry.th32ProcessID);
        if (process == nullptr)
            continue;
        wchar_t path[MAX_PATH];
        DWORD size = MAX_PATH;
        if (QueryFullProcessImageNameW(process, 0, path, &size) && WaitForSingleObject(process, 0) == WAIT_TIMEOUT &&
            CompareStringOrdinal(path, -1, image.c_str(), -1, TRUE) == CSTR_EQUAL)
            found.push_back(entry.th32ProcessID);
        CloseHandle(process);
    }
    CloseHandle(snapshot);
    return found;
}

// ---- Installer ---------------------------------------------------------------

int Install(const std::wstring& package, const std::wstring& properties, const std::wstring& name,
            std::string* report)
{
    return Msiexec(L"/i \"" + package + L"\" " + properties, name, report);
}

int Uninstall(const std::wstring& package, const std::wstring& name, std::string* report)
{
    return Msiexec(L"/x \"" + package + L"\"", name, report);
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

    // Whatever the package started and left running, this test caused.
    std::vector<std::wstring> programs = {kInstalledAgent,
                                          std::wstring(kInstallFolder) + L"\\tools\\orsanto-sample-client.exe"};
    HANDLE kill = OpenEventW(EVENT_MODIFY_STATE, FALSE, kKillEvent);
    if (kill != nullptr)
        SetEvent(kill);
    WaitUntil([&] { return ProcessesOf(kInstalledAgent).empty(); }, kAgentEndMs);
    if (kill != nullptr) {
        ResetEvent(kill);
        CloseHandle(kill);
    }
    for (const std::wstring& program : programs) {
        for (DWORD id : ProcessesOf(program)) {
            HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id);
            if (process != nullptr) {
                TerminateProcess(process, 1);
                WaitForSingleObject(process, kAgentEndMs);
                CloseHandle(process);
            }
        }
    }

    DeleteTree(HKEY_LOCAL_MACHINE, kPolicyKey);
    DeleteTree(HKEY_LOCAL_MACHINE, kMainKey);
    HKEY run = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunKey, 0, KEY_SET_VALUE, &run) == ERROR_SUCCESS) {
        RegDeleteValueW(run, kRunValue);
        RegCloseKey(run);
    }
    DeleteFileW(kLogPath);
    RemoveTree(kInstallFolder);
}

// ---- Registry ----------------------------------------------------------------

RegValue ReadValue(HKEY root, const wchar_t* path, const wchar_t* name)
{
    RegValue value;
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return value;
    BYTE data[2048] = {};
    DWORD size = sizeof(data) - sizeof(wchar_t);  // room for a terminator
    if (RegQueryValueExW(key, name, nullptr, &value.type, data, &size) == ERROR_SUCCESS) {
        value.exists = true;
        if (value.type == REG_DWORD && size == sizeof(DWORD))
            memcpy(&value.number, data, sizeof(DWORD));
        if (value.type == REG_SZ)
            value.text = reinterpret_cast<const wchar_t*>(data);
    }
    RegCloseKey(key);
    return value;
}

bool KeyExists(HKEY root, const wchar_t* path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

bool SetString(HKEY root, const wchar_t* path, const wchar_t* name, const std::wstring& value)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    bool ok = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

void DeleteTree(HKEY root, const wchar_t* path)
{
    RegDeleteTreeW(root, path);
    RegDeleteKeyW(root, path);
}

// ---- The kill event ---------------------------------------------------------

EventState KillEventState()
{
    HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, kKillEvent);
    if (event == nullptr)
        return EventState::Absent;
    EventState state = WaitForSingleObject(event, 0) == WAIT_OBJECT_0 ? EventState::Signalled : EventState::NotSignalled;
    CloseHandle(event);
    return state;
}
