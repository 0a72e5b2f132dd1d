// The package's settings: NAME=value lines checked, written to the policy
// key (earlier values kept under the package's key until the installation
// commits), restored on rollback and removed with the product. Every
// setting is a row of core/settings_table.h.
#include "setup_settings.h"

#include <msi.h>
#include <sddl.h>

#include <wchar.h>

#include "core/constants.h"
#include "core/path_rules.h"
#include "core/scoped.h"
#include "core/settings_table.h"
#include "setup_folder.h"
#include "setup_lines.h"
#include "setup_report.h"
#include "setup_security.h"

namespace {

// Lines that are not settings: what check-settings compares against.
constexpr wchar_t kLanguagesLine[] = L"LANGUAGES";
constexpr wchar_t kInstallDirLine[] = L"INSTALLDIR";
constexpr wchar_t kPreviousInstallDirLine[] = L"PREVIOUSINSTALLDIR";

constexpr wchar_t kInstallationValue[] = L"Installation";  // the product code that kept the values

struct Setting {
    const SettingRow* row;
    std::wstring text;
    DWORD number;
};

// Checks one property's value against its row; kExitOk or the failure, said.
int CheckValue(Setting* setting)
{
    const SettingRow& row = *setting->row;
    const std::wstring& text = setting->text;
    if (RegistryTypeOf(row) == REG_DWORD) {
        if (!ParseNumber(text, &setting->number))
            return Fail(kExitBadValue, L"%ls=\"%ls\" is not a number from 0 to 4294967295", row.property,
                        text.c_str());
        return kExitOk;
    }
    if (text.size() > row.maxChars)
        return Fail(kExitBadValue, L"%ls is %u characters long; the agent reads at most %u", row.property,
                    static_cast<unsigned>(text.size()), static_cast<unsigned>(row.maxChars));
    const wchar_t* reason = nullptr;
    if (row.kind == kSettingFolder && !JobFolderIsPlain(text.c_str(), &reason))
        return Fail(kExitBadValue, L"%ls=\"%ls\" is not a full path on a local drive (such as D:\\Print jobs): it %ls",
                    row.property, text.c_str(), reason);
    return kExitOk;
}

// The lines of text and the settings among them, every one checked; other
// names are allowed only when listed in extra. Nothing is written before
// every line is checked.
int ReadLines(const wchar_t* text, const std::vector<const wchar_t*>& extra, std::vector<Line>* lines,
              std::vector<Setting>* settings)
{
    if (!SplitLines(text, lines))
        return kExitUsage;
    for (const Line& line : *lines) {
        const SettingRow* row = FindSettingByProperty(line.name.c_str());
        if (row == nullptr) {
            bool known = false;
            for (const wchar_t* name : extra)
                known = known || line.name == name;
            if (!known)
                return Fail(kExitUsage, L"not a known property: \"%ls\"", line.name.c_str());
            continue;
        }
        Setting setting = {row, line.value, 0};
        if (setting.text.empty())
            continue;  // a property not given writes nothing
        if (int code = CheckValue(&setting))
            return code;
        settings->push_back(setting);
    }
    return kExitOk;
}

bool IsGiven(const std::vector<Setting>& settings, const SettingRow& row)
{
    for (const Setting& setting : settings) {
        if (setting.row == &row)
            return true;
    }
    return false;
}

// The language must have a section in the language file the package ships.
int CheckLanguage(const std::vector<Setting>& settings, const std::wstring& shipped)
{
    for (const Setting& setting : settings) {
        if (setting.row->kind != kSettingLanguage)
            continue;
        if (IsListed(shipped, setting.text))
            return kExitOk;
        return Fail(kExitBadValue, L"%ls=\"%ls\" is not a language of %ls: %ls", setting.row->property,
                    setting.text.c_str(), kLanguageFileName, shipped.c_str());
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
    if (!folder.empty() && InstallFolderRule(folder.c_str(), nullptr) == FolderRule::kNotAFolder)
        return Fail(kExitBadValue, L"INSTALLDIR=\"%ls\" is a drive's root or not a full path: install into a folder of "
                    L"its own, such as D:\\Apps\\Orsanto", folder.c_str());
    if (previous.empty() || folder.empty() || SameText(WithoutTrailingBackslash(folder), WithoutTrailingBackslash(previous)))
        return kExitOk;
    return Fail(kExitOtherFolder,
                L"Orsanto is installed in %ls; an upgrade or a repair installs into the same folder: leave INSTALLDIR "
                L"out (or remove Orsanto first to install it into %ls)",
                previous.c_str(), folder.c_str());
}

LSTATUS WriteSetting(const Setting& setting)
{
    const SettingRow& row = *setting.row;
    if (RegistryTypeOf(row) == REG_DWORD)
        return WriteRaw(PolicyKeyPathOf(row), row.valueName, REG_DWORD,
                        reinterpret_cast<const BYTE*>(&setting.number), sizeof(setting.number));
    return WriteText(PolicyKeyPathOf(row), row.valueName, setting.text.c_str());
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
    for (const SettingRow& row : kSettingRows) {
        RawValue value = ReadRaw(PolicyKeyPathOf(row), row.valueName);
        if (value.exists && status == ERROR_SUCCESS)
            status = RegSetValueExW(kept, row.valueName, 0, value.type, value.bytes.data(),
                                    static_cast<DWORD>(value.bytes.size()));
    }
    if (status == ERROR_SUCCESS)
        status = RegSetValueExW(kept, kInstallationValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(installation),
                                static_cast<DWORD>((wcslen(installation) + 1) * sizeof(wchar_t)));
    RegCloseKey(kept);
    return status;
}

// Puts back the main key's access list kept by set-rights, if any.
int RestoreMainKeyAccess()
{
    std::wstring sddl = ReadText(kRollbackKeyPath, kMainKeyAccessValue);
    Descriptor descriptor;  // any list, a null one too, comes back as it was
    if (sddl.empty()
        || !ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor.descriptor,
                                                                 nullptr))
        return kExitOk;
    ScopedRegKey key;
    LSTATUS status = key.Open(HKEY_LOCAL_MACHINE, kMainKeyPath, WRITE_DAC | kNativeView);
    if (status == ERROR_SUCCESS)
        status = RegSetKeySecurity(key.Get(), DACL_SECURITY_INFORMATION, descriptor.descriptor);
    if (status != ERROR_SUCCESS)
        return Fail(kExitRegistry, L"cannot restore the access list of HKLM\\%ls (error %ld)", kMainKeyPath, status);
    return kExitOk;
}

}  // namespace

int CheckSettings(const wchar_t* text)
{
    std::vector<Line> lines;
    std::vector<Setting> settings;
    if (int code = ReadLines(text, {kLanguagesLine, kInstallDirLine, kPreviousInstallDirLine, kResetMainKeyAccessLine},
                             &lines, &settings))
        return code;
    std::wstring reset = LineValue(lines, kResetMainKeyAccessLine);
    if (!reset.empty() && reset != L"1")
        return Fail(kExitBadValue, L"%ls=\"%ls\" is neither 1 nor empty", kResetMainKeyAccessLine, reset.c_str());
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
    // Kept anew by every installation: what an earlier attempt left (one
    // that neither committed nor rolled back) is never taken for the
    // settings in place now.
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
    for (const SettingRow& row : kSettingRows) {
        if (IsGiven(settings, row))
            continue;
        const wchar_t* path = PolicyKeyPathOf(row);
        // A value the older product's removal took away (Wine's installer
        // removes it without saying it is an upgrade) comes back as kept.
        RawValue kept = ReadRaw(kRollbackKeyPath, row.valueName);
        if (kept.exists && !ReadRaw(path, row.valueName).exists
            && WriteRawValue(path, row.valueName, kept) == ERROR_SUCCESS)
            Note(L"HKLM\\%ls: \"%ls\" kept from the earlier installation", path, row.valueName);
        // Where the policy key leaves them to the main key, any user could
        // turn the log on where it cannot be created (every agent then ends)
        // or hide every report: pinned to 0 unless given or set already.
        if (row.pinned && !ReadRaw(path, row.valueName).exists)
            settings.push_back({&row, L"0", 0});
    }
    for (const Setting& setting : settings) {
        const wchar_t* path = PolicyKeyPathOf(*setting.row);
        LSTATUS status = WriteSetting(setting);
        if (status != ERROR_SUCCESS)
            return Fail(kExitRegistry, L"cannot write \"%ls\" under HKLM\\%ls (error %ld)", setting.row->valueName,
                        path, status);
        Note(L"HKLM\\%ls: \"%ls\" set", path, setting.row->valueName);
    }
    return kExitOk;
}

int RestoreSettings()
{
    if (!RollbackKeyExists()) {
        Note(L"nothing kept under HKLM\\%ls: no setting to restore", kRollbackKeyPath);
        return kExitOk;
    }
    int result = kExitOk;
    for (const SettingRow& row : kSettingRows) {
        const wchar_t* path = PolicyKeyPathOf(row);
        RawValue kept = ReadRaw(kRollbackKeyPath, row.valueName);
        LSTATUS status = kept.exists ? WriteRawValue(path, row.valueName, kept) : ERROR_SUCCESS;
        if (!kept.exists)
            DeleteValue(path, row.valueName);
        if (status != ERROR_SUCCESS)
            result = Fail(kExitRegistry, L"cannot restore \"%ls\" under HKLM\\%ls (error %ld)", row.valueName, path,
                          status);
    }
    DeletePolicyKeysIfEmpty();
    if (int code = RestoreMainKeyAccess())
        result = code;
    if (int code = RestoreFolderAccess())
        result = code;
    if (result == kExitOk) {
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kRollbackKeyPath);
        Note(L"the settings and access lists in place before the installation are restored");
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
    for (const SettingRow& row : kSettingRows) {
        if (DeleteValue(PolicyKeyPathOf(row), row.valueName) == ERROR_SUCCESS)
            Note(L"HKLM\\%ls: \"%ls\" removed", PolicyKeyPathOf(row), row.valueName);
    }
    DeletePolicyKeysIfEmpty();
    return kExitOk;
}
