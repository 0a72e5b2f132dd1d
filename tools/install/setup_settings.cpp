// The package's settings: NAME=value lines checked, written to the policy
// key (earlier values kept under the package's key until the installation
// commits), restored on rollback and removed with the product.
#include "setup_settings.h"

#include <msi.h>
#include <sddl.h>

#include <wchar.h>

#include <string>
#include <vector>

#include "core/constants.h"
#include "core/scoped.h"
#include "setup_report.h"

namespace {

enum class ValueKind { Number, Text, Language, Folder };

struct Property {
    const wchar_t* name;       // installer property
    const wchar_t* valueName;  // registry value
    ValueKind kind;
    bool pinned;  // written as 0 when neither given nor set: from the main key it stops agents or hides reports
};

// Every setting the package takes, in the order of the package's command lines.
const Property kProperties[] = {
    {L"LOG", kLogValue, ValueKind::Number, true},
    {L"MESSAGEMODE", kMessageModeValue, ValueKind::Number, true},
    {L"CLIENTAPP", kClientApplicationValue, ValueKind::Text, false},
    {L"TRANSFERMODE", kTransferModeValue, ValueKind::Number, false},
    {L"WINDOWCLASS", kTargetWindowClassValue, ValueKind::Text, false},
    {L"WINDOWTITLE", kTargetWindowTitleValue, ValueKind::Text, false},
    {L"CLIPBOARDFORMAT", kClipboardFormatValue, ValueKind::Text, false},
    {L"MESSAGEID", kMessageIdValue, ValueKind::Number, false},
    {L"LANGUAGE", kLanguageValue, ValueKind::Language, false},
    {L"JOBFOLDER", kJobFolderValue, ValueKind::Folder, false},
};

// Lines that are not settings: what check-settings compares against.
constexpr wchar_t kLanguagesLine[] = L"LANGUAGES";
constexpr wchar_t kInstallDirLine[] = L"INSTALLDIR";
constexpr wchar_t kPreviousInstallDirLine[] = L"PREVIOUSINSTALLDIR";

constexpr wchar_t kMainKeyAccessValue[] = L"Main Key Access";
constexpr wchar_t kInstallationValue[] = L"Installation";  // the product code that kept the values
constexpr size_t kMaxStringChars = kPathChars - 1;            // the agent reads 260 characters with the NUL
constexpr size_t kMaxLanguageChars = kLanguageNameChars - 1;  // the agent reads 64 characters with the NUL

struct Line {
    std::wstring name;
    std::wstring value;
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

bool SameText(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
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

// A full path on a local drive ("D:\Print jobs"): no UNC or device path,
// nothing the system would resolve to another folder, shorter than MAX_PATH.
bool IsLocalDrivePath(const std::wstring& text)
{
    if (text.size() < 3 || text.size() >= MAX_PATH || !iswalpha(text[0]) || text[1] != L':' || text[2] != L'\\'
        || text.find(L'/') != std::wstring::npos)
        return false;
    wchar_t full[MAX_PATH];
    DWORD n = GetFullPathNameW(text.c_str(), ARRAYSIZE(full), full, nullptr);
    std::wstring given = text;
    std::wstring resolved(full, n < ARRAYSIZE(full) ? n : 0);
    while (given.size() > 3 && given.back() == L'\\')
        given.pop_back();
    while (resolved.size() > 3 && resolved.back() == L'\\')
        resolved.pop_back();
    if (n == 0 || !SameText(given, resolved))
        return false;
    wchar_t root[] = {text[0], L':', L'\\', L'\0'};
    return GetDriveTypeW(root) != DRIVE_REMOTE;
}

// Splits "NAME=value" lines; blank lines are skipped.
bool SplitLines(const std::wstring& text, std::vector<Line>* lines)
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
        if (equals == std::wstring::npos || equals == 0) {
            Fail(kExitUsage, L"not a NAME=value line: \"%ls\"", line.c_str());
            return false;
        }
        lines->push_back({line.substr(0, equals), line.substr(equals + 1)});
    }
    return true;
}

// Checks one property's value; kExitOk or the failure, said.
int CheckValue(const Property& property, Setting* setting)
{
    const std::wstring& text = setting->text;
    if (property.kind == ValueKind::Number && !ParseNumber(text, &setting->number))
        return Fail(kExitBadValue, L"%ls=\"%ls\" is not a number from 0 to 4294967295", property.name, text.c_str());
    size_t limit = property.kind == ValueKind::Language ? kMaxLanguageChars : kMaxStringChars;
    if (text.size() > limit)
        return Fail(kExitBadValue, L"%ls is %u characters long; the agent reads at most %u", property.name,
                    static_cast<unsigned>(text.size()), static_cast<unsigned>(limit));
    if (property.kind == ValueKind::Folder && !IsLocalDrivePath(text))
        return Fail(kExitBadValue,
                    L"%ls=\"%ls\" is not a full path on a local drive (such as D:\\Print jobs) shorter than %u "
                    L"characters",
                    property.name, text.c_str(), static_cast<unsigned>(MAX_PATH));
    return kExitOk;
}

// The settings among lines, each checked; other names are allowed only
// when listed in extra. Nothing is written before every line is checked.
int ParseSettings(const std::vector<Line>& lines, const std::vector<const wchar_t*>& extra,
                  std::vector<Setting>* settings)
{
    for (const Line& line : lines) {
        const Property* property = FindProperty(line.name);
        if (property == nullptr) {
            bool known = false;
            for (const wchar_t* name : extra)
                known = known || line.name == name;
            if (!known)
                return Fail(kExitUsage, L"not a known property: \"%ls\"", line.name.c_str());
            continue;
        }
        Setting setting = {property, line.value, 0};
        if (setting.text.empty())
            continue;  // a property not given writes nothing
        if (int code = CheckValue(*property, &setting))
            return code;
        settings->push_back(setting);
    }
    return kExitOk;
}

// The lines of text and the settings among them, every one checked.
int ReadLines(const wchar_t* text, const std::vector<const wchar_t*>& extra, std::vector<Line>* lines,
              std::vector<Setting>* settings)
{
    if (!SplitLines(text, lines))
        return kExitUsage;
    return ParseSettings(*lines, extra, settings);
}

bool IsGiven(const std::vector<Setting>& settings, const wchar_t* valueName)
{
    for (const Setting& setting : settings) {
        if (wcscmp(setting.property->valueName, valueName) == 0)
            return true;
    }
    return false;
}

std::wstring LineValue(const std::vector<Line>& lines, const wchar_t* name)
{
    for (const Line& line : lines) {
        if (line.name == name)
            return line.value;
    }
    return L"";
}

// The language must have a section in the language file the package ships.
int CheckLanguage(const std::vector<Setting>& settings, const std::wstring& shipped)
{
    for (const Setting& setting : settings) {
        if (setting.property->kind != ValueKind::Language)
            continue;
        size_t at = 0;
        while (at <= shipped.size()) {
            size_t end = shipped.find(L';', at);
            if (end == std::wstring::npos)
                end = shipped.size();
            if (SameText(shipped.substr(at, end - at), setting.text))
                return kExitOk;
            at = end + 1;
        }
        return Fail(kExitBadValue, L"LANGUAGE=\"%ls\" is not a language of %ls: %ls", setting.text.c_str(),
                    kLanguageFileName, shipped.c_str());
    }
    return kExitOk;
}

std::wstring WithoutTrailingBackslash(std::wstring folder)
{
    while (folder.size() > 3 && folder.back() == L'\\')
        folder.pop_back();
    return folder;
}

// An upgrade stays in the folder of the installation it replaces: the
// components keep their codes, and files in another folder would be left
// behind (with the converter the printer side put beside the agent).
int CheckInstallFolder(const std::wstring& folder, const std::wstring& previous)
{
    if (previous.empty() || folder.empty() || SameText(WithoutTrailingBackslash(folder), WithoutTrailingBackslash(previous)))
        return kExitOk;
    return Fail(kExitOtherFolder,
                L"Orsanto is installed in %ls; an upgrade or a repair installs into the same folder: leave INSTALLDIR "
                L"out (or remove Orsanto first to install it into %ls)",
                previous.c_str(), folder.c_str());
}

// ---- Registry values ---------------------------------------------------------

struct RawValue {
    bool exists = false;
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;
};

// The whole value, whatever its size: a value kept for a rollback must come
// back exactly.
RawValue ReadRaw(const wchar_t* path, const wchar_t* name)
{
    RawValue value;
    ScopedRegKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, path, KEY_QUERY_VALUE | kNativeView) != ERROR_SUCCESS)
        return value;
    LSTATUS status = ERROR_MORE_DATA;
    for (int attempt = 0; attempt < 3 && status == ERROR_MORE_DATA; ++attempt) {
        DWORD size = 0;
        if (RegQueryValueExW(key.Get(), name, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS)
            return value;
        value.bytes.resize(size);
        status = RegQueryValueExW(key.Get(), name, nullptr, &value.type, value.bytes.data(), &size);
        value.bytes.resize(size);
    }
    value.exists = status == ERROR_SUCCESS;
    return value;
}

// A REG_SZ value's text; empty when missing or of another type.
std::wstring ReadText(const wchar_t* path, const wchar_t* name)
{
    RawValue value = ReadRaw(path, name);
    if (!value.exists || value.type != REG_SZ)
        return L"";
    value.bytes.resize(value.bytes.size() + sizeof(wchar_t), 0);  // terminated however it was stored
    return reinterpret_cast<const wchar_t*>(value.bytes.data());
}

LSTATUS WriteRaw(const wchar_t* path, const wchar_t* name, DWORD type, const BYTE* data, DWORD size)
{
    HKEY created = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_SET_VALUE | kNativeView,
                                     nullptr /* inherits the access list of the key above */, &created, nullptr);
    if (status != ERROR_SUCCESS)
        return status;
    status = RegSetValueExW(created, name, 0, type, data, size);
    RegCloseKey(created);
    return status;
}

LSTATUS WriteSetting(const Setting& setting)
{
    const wchar_t* path = KeyPathOf(*setting.property);
    if (setting.property->kind == ValueKind::Number)
        return WriteRaw(path, setting.property->valueName, REG_DWORD, reinterpret_cast<const BYTE*>(&setting.number),
                        sizeof(setting.number));
    return WriteRaw(path, setting.property->valueName, REG_SZ, reinterpret_cast<const BYTE*>(setting.text.c_str()),
                    static_cast<DWORD>((setting.text.size() + 1) * sizeof(wchar_t)));
}

void DeleteValue(const wchar_t* path, const wchar_t* name)
{
    ScopedRegKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, path, KEY_SET_VALUE | kNativeView) == ERROR_SUCCESS)
        RegDeleteValueW(key.Get(), name);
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

void DeletePolicyKeysIfEmpty()
{
    DeleteKeyIfEmpty(kPolicyDefaultsKeyPath);
    DeleteKeyIfEmpty(kPolicyKeyPath);
}

// Keeps every value the package may write, as it is now, under the
// rollback key (a value missing there was missing before), with the
// installation's product code.
LSTATUS KeepCurrentValues(const wchar_t* installation)
{
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kRollbackKeyPath);
    HKEY kept = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRollbackKeyPath, 0, nullptr, 0,
                                     KEY_SET_VALUE | kNativeView, nullptr /* administrators write, as above */,
                                     &kept, nullptr);
    if (status != ERROR_SUCCESS)
        return status;
    for (const Property& property : kProperties) {
        RawValue value = ReadRaw(KeyPathOf(property), property.valueName);
        if (value.exists && status == ERROR_SUCCESS)
            status = RegSetValueExW(kept, property.valueName, 0, value.type, value.bytes.data(),
                                    static_cast<DWORD>(value.bytes.size()));
    }
    if (status == ERROR_SUCCESS)
        status = RegSetValueExW(kept, kInstallationValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(installation),
                                static_cast<DWORD>((wcslen(installation) + 1) * sizeof(wchar_t)));
    RegCloseKey(kept);
    return status;
}

bool RollbackKeyExists()
{
    ScopedRegKey key;
    return key.Open(HKEY_LOCAL_MACHINE, kRollbackKeyPath, KEY_QUERY_VALUE | kNativeView) == ERROR_SUCCESS;
}

}  // namespace

int CheckSettings(const wchar_t* text)
{
    std::vector<Line> lines;
    std::vector<Setting> settings;
    if (int code = ReadLines(text, {kLanguagesLine, kInstallDirLine, kPreviousInstallDirLine}, &lines, &settings))
        return code;
    std::wstring shipped = LineValue(lines, kLanguagesLine);
    if (!shipped.empty()) {
        if (int code = CheckLanguage(settings, shipped))
            return code;
    }
    if (int code = CheckInstallFolder(LineValue(lines, kInstallDirLine), LineValue(lines, kPreviousInstallDirLine)))
        return code;
    Note(L"%u setting(s) given, every one usable", static_cast<unsigned>(settings.size()));
    return kExitOk;
}

int KeepSettings(const wchar_t* installation)
{
    // Kept once per installation: the first keep (before the older
    // product's removal) is the one that holds what was there before. A
    // rollback key of another installation that neither committed nor
    // rolled back is replaced.
    if (SameText(ReadText(kRollbackKeyPath, kInstallationValue), installation)) {
        Note(L"the settings were kept already for this installation");
        return kExitOk;
    }
    LSTATUS status = KeepCurrentValues(installation);
    if (status != ERROR_SUCCESS)
        return Fail(kExitRegistry, L"cannot keep the current settings under HKLM\\%ls (error %ld)", kRollbackKeyPath,
                    status);
    Note(L"the current settings are kept under HKLM\\%ls until the installation ends", kRollbackKeyPath);
    return kExitOk;
}

int WriteSettings(const wchar_t* text)
{
    std::vector<Line> lines;
    std::vector<Setting> settings;
    if (int code = ReadLines(text, {}, &lines, &settings))
        return code;
    for (const Property& property : kProperties) {
        if (IsGiven(settings, property.valueName))
            continue;
        // A value the older product's removal took away (Wine's installer
        // removes it without saying it is an upgrade) comes back as kept.
        RawValue kept = ReadRaw(kRollbackKeyPath, property.valueName);
        if (kept.exists && !ReadRaw(KeyPathOf(property), property.valueName).exists
            && WriteRaw(KeyPathOf(property), property.valueName, kept.type, kept.bytes.data(),
                        static_cast<DWORD>(kept.bytes.size())) == ERROR_SUCCESS)
            Note(L"HKLM\\%ls: \"%ls\" kept from the earlier installation", KeyPathOf(property), property.valueName);
    }
    // Where the policy key leaves them to the main key, any user could turn
    // the log on where it cannot be created (every agent then ends) or hide
    // every report: pinned to 0 unless given or set already.
    for (const Property& property : kProperties) {
        if (property.pinned && !IsGiven(settings, property.valueName)
            && !ReadRaw(KeyPathOf(property), property.valueName).exists)
            settings.push_back({&property, L"0", 0});
    }
    for (const Setting& setting : settings) {
        LSTATUS status = WriteSetting(setting);
        if (status != ERROR_SUCCESS)
            return Fail(kExitRegistry, L"cannot write \"%ls\" under HKLM\\%ls (error %ld)",
                        setting.property->valueName, KeyPathOf(*setting.property), status);
        Note(L"HKLM\\%ls: \"%ls\" set", KeyPathOf(*setting.property), setting.property->valueName);
    }
    return kExitOk;
}

void KeepMainKeyAccess(const wchar_t* sddl)
{
    if (!RollbackKeyExists())
        return;  // keep-settings did not run: nothing to roll back to
    WriteRaw(kRollbackKeyPath, kMainKeyAccessValue, REG_SZ, reinterpret_cast<const BYTE*>(sddl),
             static_cast<DWORD>((wcslen(sddl) + 1) * sizeof(wchar_t)));
}

int RestoreSettings()
{
    if (!RollbackKeyExists()) {
        Note(L"nothing kept under HKLM\\%ls: no setting to restore", kRollbackKeyPath);
        return kExitOk;
    }
    int result = kExitOk;
    for (const Property& property : kProperties) {
        RawValue kept = ReadRaw(kRollbackKeyPath, property.valueName);
        if (!kept.exists) {
            DeleteValue(KeyPathOf(property), property.valueName);
            continue;
        }
        LSTATUS status = WriteRaw(KeyPathOf(property), property.valueName, kept.type, kept.bytes.data(),
                                  static_cast<DWORD>(kept.bytes.size()));
        if (status != ERROR_SUCCESS)
            result = Fail(kExitRegistry, L"cannot restore \"%ls\" under HKLM\\%ls (error %ld)", property.valueName,
                          KeyPathOf(property), status);
    }
    DeletePolicyKeysIfEmpty();
    std::wstring sddl = ReadText(kRollbackKeyPath, kMainKeyAccessValue);
    if (!sddl.empty()) {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        if (ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor,
                                                                 nullptr)) {
            ScopedRegKey key;
            LSTATUS status = key.Open(HKEY_LOCAL_MACHINE, kMainKeyPath, WRITE_DAC | kNativeView);
            if (status == ERROR_SUCCESS)
                status = RegSetKeySecurity(key.Get(), DACL_SECURITY_INFORMATION, descriptor);
            if (status != ERROR_SUCCESS)
                result = Fail(kExitRegistry, L"cannot restore the access list of HKLM\\%ls (error %ld)", kMainKeyPath,
                              status);
            LocalFree(descriptor);
        }
    }
    if (result == kExitOk) {
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kRollbackKeyPath);
        Note(L"the settings and access list in place before the installation are restored");
    }
    return result;
}

int ForgetSettings()
{
    LSTATUS status = RegDeleteTreeW(HKEY_LOCAL_MACHINE, kRollbackKeyPath);
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
        return Fail(kExitRegistry, L"cannot delete HKLM\\%ls (error %ld)", kRollbackKeyPath, status);
    return kExitOk;
}

// Whether a product of the package's upgrade code other than this one stays
// installed: then this removal is part of an upgrade and the settings stay.
static bool AnotherProductRemains(const wchar_t* upgradeCode, const wchar_t* productCode)
{
    wchar_t related[39];  // a product code with its braces
    for (DWORD index = 0; MsiEnumRelatedProductsW(upgradeCode, 0, index, related) == ERROR_SUCCESS; ++index) {
        if (!SameText(related, productCode))
            return true;
    }
    return false;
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
    DeletePolicyKeysIfEmpty();
    return kExitOk;
}
