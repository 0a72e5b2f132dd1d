// set-rights: the main key's access list (the package's, unless a site set
// its own), and the activity log created with its final access list, never
// through a link another account placed.
#include "setup_rights.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include "core/activity_log.h"
#include "core/constants.h"
#include "core/scoped.h"
#include "core/setting_keys.h"
#include "setup_lines.h"
#include "setup_report.h"
#include "setup_rollback.h"
#include "setup_security.h"
#include "setup_settings.h"

namespace {

constexpr wchar_t kMainKeyObjectName[] = L"MACHINE\\Software\\" ORSANTO_PRINTER_NAME;  // for the named calls

// Main key: administrators and SYSTEM full control; users read it and set
// (and delete) values in it, as the printer side's hand-off needs, but make
// no subkeys and may only read the subkeys.
constexpr wchar_t kMainKeyAccess[] = L"D:P(A;CI;KA;;;BA)(A;CI;KA;;;SY)(A;;0x2001b;;;BU)(A;CIIO;KR;;;BU)";
// Log: administrators and SYSTEM full control; users append (the agent opens
// it with FILE_APPEND_DATA | SYNCHRONIZE) and read its attributes.
constexpr wchar_t kLogAccess[] = L"D:P(A;;FA;;;BA)(A;;FA;;;SY)(A;;0x100084;;;BU)";

// The entries of an access list as SDDL, without the list's own flags
// (Wine keeps no "protected" flag), to compare lists.
std::wstring EntriesText(const std::wstring& sddl)
{
    size_t first = sddl.find(L'(');
    return first == std::wstring::npos ? L"" : sddl.substr(first);
}

// A list a site set for itself: some entry of its own (not inherited from
// the key above) and not the package's. The package keeps it.
bool IsSiteAccessList(const std::wstring& current)
{
    Descriptor now;
    Descriptor package;
    if (current.empty() || BuildDescriptor(current.c_str(), &now) != ERROR_SUCCESS
        || BuildDescriptor(kMainKeyAccess, &package) != ERROR_SUCCESS)
        return false;
    PACL dacl = now.Dacl();
    bool ownEntry = false;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        ACE_HEADER* ace = nullptr;
        if (GetAce(dacl, i, reinterpret_cast<void**>(&ace)) && (ace->AceFlags & INHERITED_ACE) == 0)
            ownEntry = true;
    }
    return ownEntry
           && EntriesText(current) != EntriesText(DescriptorText(package.descriptor, DACL_SECURITY_INFORMATION));
}

// The main key's access list now, as SDDL.
std::wstring MainKeyAccessNow()
{
    PSECURITY_DESCRIPTOR current = nullptr;
    wchar_t name[ARRAYSIZE(kMainKeyObjectName)];
    wcscpy(name, kMainKeyObjectName);
    if (GetNamedSecurityInfoW(name, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr, nullptr,
                              &current) != ERROR_SUCCESS)
        return L"";
    std::wstring sddl = DescriptorText(current, DACL_SECURITY_INFORMATION);
    LocalFree(current);
    return sddl;
}

// Set when the package creates the key, or when asked; a list a site set
// for itself stays through upgrades and repairs.
int SetMainKeyAccess(bool reset)
{
    HKEY created = nullptr;
    DWORD disposition = 0;
    LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kMainKeyPath, 0, nullptr, 0, KEY_READ | kNativeView,
                                     nullptr /* the access list is set below */, &created, &disposition);
    if (status != ERROR_SUCCESS)
        return Fail(kExitRegistry, L"cannot create HKLM\\%ls (error %ld)", kMainKeyPath, status);
    RegCloseKey(created);
    if (disposition == REG_OPENED_EXISTING_KEY) {
        std::wstring current = MainKeyAccessNow();
        if (!reset && IsSiteAccessList(current)) {
            Note(L"HKLM\\%ls: the site's own access list is kept (%ls=1 sets the package's)", kMainKeyPath,
                 kResetMainKeyAccessLine);
            return kExitOk;
        }
        if (!current.empty())
            KeepForRollback(kMainKeyAccessValue, current.c_str());
    }
    Descriptor descriptor;
    DWORD error = BuildDescriptor(kMainKeyAccess, &descriptor);
    if (error == ERROR_SUCCESS) {
        wchar_t name[ARRAYSIZE(kMainKeyObjectName)];
        wcscpy(name, kMainKeyObjectName);
        error = SetNamedSecurityInfoW(name, SE_REGISTRY_KEY,
                                      DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                      nullptr, descriptor.Dacl(), nullptr);
    }
    if (error != ERROR_SUCCESS)
        return Fail(kExitRegistry, L"cannot set the access list of HKLM\\%ls (error %lu)", kMainKeyPath, error);
    Note(L"HKLM\\%ls: users may read and set values", kMainKeyPath);
    return kExitOk;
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

// Creates the log with its byte-order mark and its final access list in one
// call, so no account can open it in between. What is already at the path
// is opened without following a link: a log file gets the access list
// through that handle; a folder, a link or anything else is a warning (the
// agents report that they cannot log), never a failed installation.
int PrepareLog()
{
    Descriptor descriptor;
    DWORD error = BuildDescriptor(kLogAccess, &descriptor);
    if (error != ERROR_SUCCESS)
        return Fail(kExitLog, L"cannot build the access list of %ls (error %lu)", kLogFilePath, error);
    SECURITY_ATTRIBUTES security = {sizeof(security), descriptor.descriptor, FALSE};
    ScopedHandle file(CreateFileW(kLogFilePath, GENERIC_WRITE | WRITE_DAC, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &security /* final and protected from the start */, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (file.IsValid()) {
        if (!WriteLogByteOrderMark(file.Get()))
            return Fail(kExitLog, L"cannot write %ls (error %lu)", kLogFilePath, GetLastError());
        Note(L"%ls created: users may append", kLogFilePath);
        return kExitOk;
    }
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
        return Fail(kExitLog, L"cannot create %ls (error %lu)", kLogFilePath, GetLastError());

    // Backup semantics open a folder too, so it can be told apart and left.
    file.Reset(CreateFileW(kLogFilePath, READ_CONTROL | WRITE_DAC | FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!file.IsValid() || !GetFileInformationByHandle(file.Get(), &info)) {
        Warn(L"%ls exists but cannot be opened (error %lu): the agents cannot log", kLogFilePath, GetLastError());
        return kExitOk;
    }
    if ((info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0
        || info.nNumberOfLinks != 1) {
        Warn(L"%ls is a folder, a link or a file of several names, not a log: left as it is; the agents cannot log "
             L"until it is removed and set-rights runs again",
             kLogFilePath);
        return kExitOk;
    }
    error = SetSecurityInfo(file.Get(), SE_FILE_OBJECT,
                            DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                            descriptor.Dacl(), nullptr);
    if (error != ERROR_SUCCESS)
        return Fail(kExitLog, L"cannot set the access list of %ls (error %lu)", kLogFilePath, error);
    Note(L"%ls: users may append", kLogFilePath);
    return kExitOk;
}

}  // namespace

int SetRights(const wchar_t* text)
{
    std::vector<Line> lines;
    if (!SplitLines(text, &lines))
        return kExitUsage;
    for (const Line& line : lines) {
        if (line.name != kResetMainKeyAccessLine)
            return Fail(kExitUsage, L"not a known property: \"%ls\"", line.name.c_str());
    }
    if (int code = SetMainKeyAccess(!LineValue(lines, kResetMainKeyAccessLine).empty()))
        return code;
    return LoggingIsOn() ? PrepareLog() : kExitOk;
}
