// orsanto-setup: the steps of the Windows Installer package that the
// installer has no table for: stopping and starting the agents, writing the
// settings given as properties to the policy key, the access lists of the
// main key and the log, and removing the settings again.
#include <windows.h>

#include <aclapi.h>
#include <msi.h>
#include <sddl.h>
#include <tlhelp32.h>

#include <stdio.h>
#include <wchar.h>

#include <string>
#include <vector>

#include "core/activity_log.h"
#include "core/constants.h"
#include "core/scoped.h"
#include "core/setting_keys.h"
#include "core/token_user.h"
#include "console.h"

namespace {

// ---- Names and numbers of this program --------------------------------------

constexpr wchar_t kMainKeyObjectName[] = L"MACHINE\\Software\\" ORSANTO_PRINTER_NAME;  // for SetNamedSecurityInfoW
constexpr wchar_t kAgentFileName[] = L"orsanto-agent.exe";
constexpr REGSAM kNativeView = KEY_WOW64_64KEY;

// Main key: administrators and SYSTEM full control; users read it and set
// (and delete) values in it, as the printer side's hand-off needs, but make
// no subkeys and may only read the subkeys.
constexpr wchar_t kMainKeyAccess[] = L"D:P(A;CI;KA;;;BA)(A;CI;KA;;;SY)(A;;0x2001b;;;BU)(A;CIIO;KR;;;BU)";
// Log: administrators and SYSTEM full control; users append (the agent opens
// it with FILE_APPEND_DATA | SYNCHRONIZE) and read its attributes.
constexpr wchar_t kLogAccess[] = L"D:P(A;;FA;;;BA)(A;;FA;;;SY)(A;;0x100084;;;BU)";

constexpr DWORD kAgentEndTimeoutMs = 5000;   // agents end within a second or two of the kill event
constexpr DWORD kTerminateWaitMs = 2000;     // after TerminateProcess
constexpr DWORD kAgentReadyTimeoutMs = 10000;
constexpr DWORD kReadyPollMs = 50;
constexpr size_t kMaxStringChars = kPathChars - 1;             // the agent reads 260 characters with the NUL
constexpr size_t kMaxLanguageChars = kLanguageNameChars - 1;   // the agent reads 64 characters with the NUL

// Exit codes; the installer's log shows them with the command line.
enum ExitCode {
    kExitOk = 0,
    kExitUsage = 1,
    kExitBadValue = 2,
    kExitRegistry = 3,
    kExitLog = 4,
    kExitAgentNotFound = 5,
    kExitAgentNotStarted = 6,
    kExitAgentsLeft = 7,
};

const wchar_t kUsage[] =
    L"usage: orsanto-setup COMMAND ...\n"
    L"\n"
    L"The steps the Orsanto package runs; an administrator may run them too.\n"
    L"\n"
    L"  stop-agents FOLDER    signal the kill event, wait for the agents started\n"
    L"                        from FOLDER to end (ending those that do not), then\n"
    L"                        reset the event\n"
    L"  start-agent FOLDER    start FOLDER\\orsanto-agent.exe in this session\n"
    L"  write-settings        write the properties that follow, one NAME=value per\n"
    L"                        line, to HKLM\\Software\\Policies\\Orsanto (empty values\n"
    L"                        write nothing)\n"
    L"  set-rights            access lists of HKLM\\Software\\Orsanto and, when\n"
    L"                        logging is on, of C:\\vp_log.txt (created if missing)\n"
    L"  remove-settings UPGRADECODE PRODUCTCODE\n"
    L"                        delete the settings written by the package, unless\n"
    L"                        another product of UPGRADECODE remains installed\n"
    L"\n"
    L"Exit codes: 0 done, 1 bad usage, 2 a bad property value, 3 the registry\n"
    L"cannot be written, 4 the log cannot be set up, 5 the agent is not in the\n"
    L"folder, 6 the agent did not start, 7 agents could not be stopped.\n";

// ---- Settings ------------------------------------------------------------------

enum class ValueKind { Number, Text, Language };

struct Property {
    const wchar_t* name;       // installer property
    const wchar_t* valueName;  // registry value
    ValueKind kind;
};

// Every setting the package takes, in the order of the package's command line.
const Property kProperties[] = {
    {L"LOG", ORSANTO_VALUE_LOG, ValueKind::Number},
    {L"MESSAGEMODE", ORSANTO_VALUE_MESSAGE_MODE, ValueKind::Number},
    {L"CLIENTAPP", ORSANTO_VALUE_CLIENT_APPLICATION, ValueKind::Text},
    {L"TRANSFERMODE", ORSANTO_VALUE_TRANSFER_MODE, ValueKind::Number},
    {L"WINDOWCLASS", ORSANTO_VALUE_TARGET_WINDOW_CLASS, ValueKind::Text},
    {L"WINDOWTITLE", ORSANTO_VALUE_TARGET_WINDOW_TITLE, ValueKind::Text},
    {L"CLIPBOARDFORMAT", ORSANTO_VALUE_CLIPBOARD_FORMAT, ValueKind::Text},
    {L"MESSAGEID", ORSANTO_VALUE_MESSAGE_ID, ValueKind::Number},
    {L"LANGUAGE", ORSANTO_VALUE_LANGUAGE, ValueKind::Language},
};

struct Setting {
    const Property* property;
    std::wstring text;
    DWORD number;
};

// The language is the machine's default, under Defaults.
const wchar_t* KeyPathOf(const Property& property)
{
    return property.kind == ValueKind::Language ? kPolicyDefaultsKeyPath : kPolicyKeyPath;
}

const Property* FindProperty(const std::wstring& name)
{
    for (const Property& property : kProperties) {
        if (name == property.name)
            return &property;
    }
    return nullptr;
}

// Decimal, or hexadecimal after 0x; at most 32 bits.
bool ParseNumber(const std::wstring& text, DWORD* value)
{
    bool hex = text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X');
    size_t start = hex ? 2 : 0;
    if (text.size() == start)
        return false;
    unsigned long long n = 0;
    for (size_t i = start; i < text.size(); ++i) {
        wchar_t c = text[i];
        unsigned digit;
        if (c >= L'0' && c <= L'9')
            digit = c - L'0';
        else if (hex && c >= L'a' && c <= L'f')
            digit = c - L'a' + 10;
        else if (hex && c >= L'A' && c <= L'F')
            digit = c - L'A' + 10;
        else
            return false;
        n = n * (hex ? 16 : 10) + digit;
        if (n > 0xFFFFFFFFull)
            return false;
    }
    *value = static_cast<DWORD>(n);
    return true;
}

// The text after the program's name and the command word. The package
// passes the properties one per line, so that values with quotes and
// spaces (a quoted client path with options) arrive exactly as given; the
// usual argument parsing would take their quotes away.
std::wstring TextAfterCommand()
{
    const wchar_t* line = GetCommandLineW();
    if (*line == L'"') {
        const wchar_t* end = wcschr(line + 1, L'"');
        line = end != nullptr ? end + 1 : line + wcslen(line);
    } else {
        while (*line != L'\0' && *line != L' ' && *line != L'\t')
            ++line;
    }
    while (*line == L' ' || *line == L'\t')
        ++line;
    while (*line != L'\0' && *line != L' ' && *line != L'\t' && *line != L'\n' && *line != L'\r')
        ++line;  // the command word
    return line;
}

// Reads "NAME=value" lines; every value is checked before anything is
// written, so a bad one leaves the registry as it was.
int ParseSettings(const std::wstring& text, std::vector<Setting>* settings)
{
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find(L'\n', at);
        if (end == std::wstring::npos)
            end = text.size();
        std::wstring line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        if (line.find_first_not_of(L" \t") == std::wstring::npos)
            continue;
        size_t equals = line.find(L'=');
        const Property* property = equals == std::wstring::npos ? nullptr : FindProperty(line.substr(0, equals));
        if (property == nullptr)
            return Fail(kExitUsage, L"not a NAME=value line with a known property: \"%ls\"", line.c_str());
        Setting setting = {property, line.substr(equals + 1), 0};
        if (setting.text.empty())
            continue;  // a property not given writes nothing
        if (property->kind == ValueKind::Number && !ParseNumber(setting.text, &setting.number))
            return Fail(kExitBadValue, L"%ls=\"%ls\" is not a number from 0 to 4294967295", property->name,
                        setting.text.c_str());
        size_t limit = property->kind == ValueKind::Language ? kMaxLanguageChars : kMaxStringChars;
        if (setting.text.size() > limit)
            return Fail(kExitBadValue, L"%ls is %u characters long; the agent reads at most %u", property->name,
                        static_cast<unsigned>(setting.text.size()), static_cast<unsigned>(limit));
        settings->push_back(setting);
    }
    return kExitOk;
}

LSTATUS WriteValue(HKEY key, const Setting& setting)
{
    if (setting.property->kind == ValueKind::Number)
        return RegSetValueExW(key, setting.property->valueName, 0, REG_DWORD,
                              reinterpret_cast<const BYTE*>(&setting.number), sizeof(setting.number));
    return RegSetValueExW(key, setting.property->valueName, 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(setting.text.c_str()),
                          static_cast<DWORD>((setting.text.size() + 1) * sizeof(wchar_t)));
}

int WriteSettings()
{
    std::vector<Setting> settings;
    if (int code = ParseSettings(TextAfterCommand(), &settings))
        return code;
    for (const Setting& setting : settings) {
        const wchar_t* path = KeyPathOf(*setting.property);
        HKEY created = nullptr;
        LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_SET_VALUE | kNativeView,
                                         nullptr /* inherits the policy key's access list */, &created, nullptr);
        if (status == ERROR_SUCCESS) {
            status = WriteValue(created, setting);
            RegCloseKey(created);
        }
        if (status != ERROR_SUCCESS)
            return Fail(kExitRegistry, L"cannot write \"%ls\" under HKLM\\%ls (error %ld)",
                        setting.property->valueName, path, status);
        Note(L"HKLM\\%ls: \"%ls\" set", path, setting.property->valueName);
    }
    if (settings.empty())
        Note(L"no settings given: nothing written");
    return kExitOk;
}

// ---- Removing the settings ---------------------------------------------------------

// Whether a product of the package's upgrade code other than this one stays
// installed: then this removal is part of an upgrade (the newer product is
// registered before the older one is removed) and the settings stay.
bool AnotherProductRemains(const wchar_t* upgradeCode, const wchar_t* productCode)
{
    wchar_t related[39];  // a product code with its braces
    for (DWORD index = 0; MsiEnumRelatedProductsW(upgradeCode, 0, index, related) == ERROR_SUCCESS; ++index) {
        if (CompareStringOrdinal(related, -1, productCode, -1, TRUE) != CSTR_EQUAL)
            return true;
    }
    return false;
}

// Deletes path when nothing is left in it (values written by other means
// than the package keep it).
void DeleteKeyIfEmpty(const wchar_t* path)
{
    ScopedRegKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, path, KEY_QUERY_VALUE | kNativeView) != ERROR_SUCCESS)
        return;
    DWORD subkeys = 0;
    DWORD values = 0;
    LSTATUS status = RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                                      nullptr, nullptr, nullptr, nullptr);
    key.Close();
    if (status == ERROR_SUCCESS && subkeys == 0 && values == 0)
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, path, kNativeView, 0);
}

int RemoveSettings(const wchar_t* upgradeCode, const wchar_t* productCode)
{
    if (AnotherProductRemains(upgradeCode, productCode)) {
        Note(L"another Orsanto product stays installed: the settings are kept");
        return kExitOk;
    }
    for (const Property& property : kProperties) {
        const wchar_t* path = KeyPathOf(property);
        ScopedRegKey key;
        if (key.Open(HKEY_LOCAL_MACHINE, path, KEY_SET_VALUE | kNativeView) == ERROR_SUCCESS &&
            RegDeleteValueW(key.Get(), property.valueName) == ERROR_SUCCESS)
            Note(L"HKLM\\%ls: \"%ls\" removed", path, property.valueName);
    }
    DeleteKeyIfEmpty(kPolicyDefaultsKeyPath);
    DeleteKeyIfEmpty(kPolicyKeyPath);
    return kExitOk;
}

// ---- Access lists ----------------------------------------------------------------

// The access list of an SDDL string; false (with the error) when it cannot be built.
struct Descriptor {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL dacl = nullptr;
    ~Descriptor()
    {
        if (descriptor != nullptr)
            LocalFree(descriptor);
    }
};

DWORD BuildAccessList(const wchar_t* sddl, Descriptor* result)
{
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &result->descriptor, nullptr) ||
        !GetSecurityDescriptorDacl(result->descriptor, &present, &result->dacl, &defaulted) || !present)
        return GetLastError();
    return ERROR_SUCCESS;
}

// Protected: the list is exactly ours, nothing inherited from above.
DWORD ApplyAccessList(const wchar_t* objectName, SE_OBJECT_TYPE type, const wchar_t* sddl)
{
    Descriptor descriptor;
    DWORD error = BuildAccessList(sddl, &descriptor);
    if (error != ERROR_SUCCESS)
        return error;
    std::wstring name = objectName;
    return SetNamedSecurityInfoW(&name[0], type, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                 nullptr, nullptr, descriptor.dacl, nullptr);
}

// "Log" as the agent finds it: the policy key first, then the main key.
bool LoggingIsOn()
{
    SettingKeys keys;
    OpenMainSettingKeys(&keys);
    DWORD log = 0;
    ReadSettingNumber(keys, kLogValue, &log);
    return log != 0;
}

// Creates the log with its byte-order mark when it is missing; an existing
// log is never opened for writing, so nothing in it is lost.
int PrepareLog()
{
    ScopedHandle file(CreateFileW(kLogFilePath, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr /* the access list is set below */, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                  nullptr));
    if (file.IsValid()) {
        if (!WriteLogByteOrderMark(file.Get()))
            return Fail(kExitLog, L"cannot write %ls (error %lu)", kLogFilePath, GetLastError());
        file.Reset();
        Note(L"%ls created", kLogFilePath);
    } else if (GetLastError() != ERROR_FILE_EXISTS) {
        return Fail(kExitLog, L"cannot create %ls (error %lu)", kLogFilePath, GetLastError());
    }
    DWORD attributes = GetFileAttributesW(kLogFilePath);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return Fail(kExitLog, L"%ls is not a file", kLogFilePath);
    DWORD error = ApplyAccessList(kLogFilePath, SE_FILE_OBJECT, kLogAccess);
    if (error != ERROR_SUCCESS)
        return Fail(kExitLog, L"cannot set the access list of %ls (error %lu)", kLogFilePath, error);
    Note(L"%ls: users may append", kLogFilePath);
    return kExitOk;
}

int SetRights()
{
    HKEY created = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kMainKeyPath, 0, nullptr, 0, KEY_READ | kNativeView,
                                     nullptr /* the access list is set below */, &created, nullptr);
    if (status != ERROR_SUCCESS)
        return Fail(kExitRegistry, L"cannot create HKLM\\%ls (error %ld)", kMainKeyPath, status);
    RegCloseKey(created);
    DWORD error = ApplyAccessList(kMainKeyObjectName, SE_REGISTRY_KEY, kMainKeyAccess);
    if (error != ERROR_SUCCESS)
        return Fail(kExitRegistry, L"cannot set the access list of HKLM\\%ls (error %lu)", kMainKeyPath, error);
    Note(L"HKLM\\%ls: users may read and set values", kMainKeyPath);
    return LoggingIsOn() ? PrepareLog() : kExitOk;
}

// ---- The agents --------------------------------------------------------------------

// The installation folder as given ("[INSTALLDIR]." from the package: the
// dot keeps the trailing backslash from escaping the closing quote), made
// full and without a trailing backslash.
bool FullFolder(const wchar_t* given, std::wstring* folder)
{
    wchar_t full[kPathChars];
    DWORD n = GetFullPathNameW(given, ARRAYSIZE(full), full, nullptr);
    if (n == 0 || n >= ARRAYSIZE(full))
        return false;
    *folder = full;
    while (folder->size() > 3 && folder->back() == L'\\')
        folder->pop_back();
    return true;
}

bool SamePath(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// Handles of the running agents started from folder.
std::vector<HANDLE> OpenAgents(const std::wstring& folder)
{
    std::vector<HANDLE> agents;
    ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.IsValid())
        return agents;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    std::wstring agentPath = folder + L"\\" + kAgentFileName;
    for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry)) {
        if (CompareStringOrdinal(entry.szExeFile, -1, kAgentFileName, -1, TRUE) != CSTR_EQUAL)
            continue;
        HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                     entry.th32ProcessID);
        if (process == nullptr)
            continue;
        wchar_t image[kPathChars];
        DWORD size = ARRAYSIZE(image);
        if (QueryFullProcessImageNameW(process, 0, image, &size) && SamePath(image, agentPath))
            agents.push_back(process);
        else
            CloseHandle(process);
    }
    return agents;
}

// Waits until every process has ended or the deadline has passed; returns
// how many are still running.
size_t WaitForEnd(const std::vector<HANDLE>& processes, ULONGLONG deadline)
{
    size_t running = 0;
    for (HANDLE process : processes) {
        ULONGLONG now = GetTickCount64();
        DWORD left = deadline > now ? static_cast<DWORD>(deadline - now) : 0;
        if (WaitForSingleObject(process, left) != WAIT_OBJECT_0)
            ++running;
    }
    return running;
}

int StopAgents(const wchar_t* givenFolder)
{
    std::wstring folder;
    if (!FullFolder(givenFolder, &folder))
        return Fail(kExitUsage, L"not a folder: %ls", givenFolder);
    // The agents are listed before the signal, so that one that ends at
    // once is still counted as ended rather than missed.
    std::vector<HANDLE> agents = OpenAgents(folder);
    if (agents.empty()) {
        // The event is the whole machine's: agents of other installations
        // are left alone.
        Note(L"no agent runs from %ls", folder.c_str());
        return kExitOk;
    }
    ScopedHandle kill(OpenEventW(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, kKillEventName));
    if (kill.IsValid())
        SetEvent(kill.Get());
    size_t running = WaitForEnd(agents, GetTickCount64() + kAgentEndTimeoutMs);
    // Agents never reset the event, and a new agent ends at once while it is
    // signalled: reset it before anyone can start one.
    if (kill.IsValid())
        ResetEvent(kill.Get());
    kill.Reset();

    // An agent that did not end would keep its files in use: the package
    // cannot replace or remove them.
    size_t left = 0;
    if (running > 0) {
        for (HANDLE agent : agents) {
            if (WaitForSingleObject(agent, 0) != WAIT_OBJECT_0)
                TerminateProcess(agent, 1);
        }
        left = WaitForEnd(agents, GetTickCount64() + kTerminateWaitMs);
    }
    for (HANDLE agent : agents)
        CloseHandle(agent);
    Note(L"%u agent(s) from %ls stopped, %u of them ended by force", static_cast<unsigned>(agents.size() - left),
         folder.c_str(), static_cast<unsigned>(running - left));
    if (left > 0)
        return Fail(kExitAgentsLeft, L"%u agent(s) from %ls could not be stopped", static_cast<unsigned>(left),
                    folder.c_str());
    return kExitOk;
}

bool RunsAsSystem()
{
    TokenUserInfo user;
    return ReadProcessUser(&user) && IsWellKnownSid(user.Sid(), WinLocalSystemSid) != FALSE;
}

// The agent's personal event for this account and session, as it names it.
std::wstring PersonalEventName(DWORD session)
{
    wchar_t user[kUserNameChars];
    DWORD size = ARRAYSIZE(user);
    if (!GetUserNameW(user, &size))
        return L"";
    wchar_t name[kPathChars];
    if (swprintf(name, ARRAYSIZE(name), kPrintEventFormat, user, static_cast<unsigned long>(session)) < 0)
        return L"";
    return name;
}

bool EventExists(const std::wstring& name)
{
    ScopedHandle event(OpenEventW(SYNCHRONIZE, FALSE, name.c_str()));
    return event.IsValid();
}

// Started by the package in the installing user's session; other sessions
// start theirs at the next logon through the Run key.
int StartAgent(const wchar_t* givenFolder)
{
    std::wstring folder;
    if (!FullFolder(givenFolder, &folder))
        return Fail(kExitUsage, L"not a folder: %ls", givenFolder);
    std::wstring agent = folder + L"\\" + kAgentFileName;
    if (GetFileAttributesW(agent.c_str()) == INVALID_FILE_ATTRIBUTES)
        return Fail(kExitAgentNotFound, L"%ls not found", agent.c_str());
    DWORD session = 0;
    if (!ProcessIdToSessionId(GetCurrentProcessId(), &session))
        session = 0;
    if (session == 0 || RunsAsSystem()) {
        Note(L"not in a user's session: the agent starts at the next logon");
        return kExitOk;
    }
    std::wstring personalEvent = PersonalEventName(session);
    if (!personalEvent.empty() && EventExists(personalEvent)) {
        Note(L"an agent already serves this session");
        return kExitOk;
    }
    // A kill event left signalled would end the new agent at once.
    ScopedHandle kill(OpenEventW(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, kKillEventName));
    if (kill.IsValid() && WaitForSingleObject(kill.Get(), 0) == WAIT_OBJECT_0) {
        ResetEvent(kill.Get());
        Note(L"the kill event was left signalled: reset");
    }
    kill.Reset();

    ScopedProcess process;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    std::wstring commandLine = L"\"" + agent + L"\"";
    // Out of the installer's job, if it has one, so that the agent outlives it.
    BOOL started = CreateProcessW(agent.c_str(), &commandLine[0], nullptr, nullptr, FALSE /* no handles */,
                                  CREATE_BREAKAWAY_FROM_JOB, nullptr, folder.c_str(), &startup, &process.info);
    if (!started && GetLastError() == ERROR_ACCESS_DENIED)
        started = CreateProcessW(agent.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                                 &startup, &process.info);
    if (!started)
        return Fail(kExitAgentNotStarted, L"cannot start %ls (error %lu)", agent.c_str(), GetLastError());

    // Ready once its personal event exists; an agent that ends first could
    // not serve this session (see the activity log or its message box).
    ULONGLONG deadline = GetTickCount64() + kAgentReadyTimeoutMs;
    for (;;) {
        if (!personalEvent.empty() && EventExists(personalEvent))
            break;
        if (WaitForSingleObject(process.info.hProcess, kReadyPollMs) == WAIT_OBJECT_0)
            return Fail(kExitAgentNotStarted, L"%ls ended at start-up", agent.c_str());
        if (GetTickCount64() >= deadline) {
            Note(L"%ls started but not ready yet", agent.c_str());
            return kExitOk;
        }
    }
    Note(L"%ls started (process %lu)", agent.c_str(), process.info.dwProcessId);
    return kExitOk;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    // write-settings is followed by its lines, with no space between.
    std::wstring command = argc >= 2 ? argv[1] : L"";
    size_t lineEnd = command.find_first_of(L"\r\n");
    if (lineEnd != std::wstring::npos)
        command.resize(lineEnd);
    if (command == L"--help" || command == L"-h" || command == L"/?") {
        fputws(kUsage, stdout);
        return kExitOk;
    }
    if (command == L"stop-agents" && argc == 3)
        return StopAgents(argv[2]);
    if (command == L"start-agent" && argc == 3)
        return StartAgent(argv[2]);
    if (command == L"write-settings")
        return WriteSettings();
    if (command == L"set-rights" && argc == 2)
        return SetRights();
    if (command == L"remove-settings" && argc == 4)
        return RemoveSettings(argv[2], argv[3]);
    fputws(kUsage, stderr);
    return kExitUsage;
}
