// The registry as tests and benchmarks set it up and read it back; see
// registry.h.
#include "support/registry.h"

#include <string.h>

#include <aclapi.h>
#include <sddl.h>

#include "core/constants.h"
#include "core/scoped.h"

namespace {

// One wchar_t of this is kept for a terminator, so string data of up to 2046 bytes is read back.
constexpr DWORD kValueBytes = 2048;  // the longest value whose data is read back

DWORD StringBytes(const std::wstring& value)
{
    // Counts the terminating null: "ab" gives (2 + 1) * 2 = 6 bytes.
    return static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
}

}  // namespace

bool SetRegistryRaw(HKEY root, const wchar_t* path, const wchar_t* name, DWORD type, const void* data, DWORD size)
{
    HKEY key = nullptr;
    // Creates every missing key on the path, so a value can be set in a key that does not exist
    // yet.
    if (RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    LSTATUS status = RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

bool SetRegistryString(HKEY root, const wchar_t* path, const wchar_t* name, const std::wstring& value)
{
    return SetRegistryRaw(root, path, name, REG_SZ, value.c_str(), StringBytes(value));
}

bool CreateRegistryKey(HKEY root, const wchar_t* path)
{
    HKEY key = nullptr;
    // Succeeds also when the key already exists.
    if (RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

void DeleteRegistryTree(HKEY root, const wchar_t* path)
{
    // Both results are ignored, so a missing key is no error; RegDeleteKeyW removes the key if it
    // is still there after the tree is deleted.
    RegDeleteTreeW(root, path);
    RegDeleteKeyW(root, path);
}

bool DeleteRegistryValue(HKEY root, const wchar_t* path, const wchar_t* name)
{
    return RegDeleteKeyValueW(root, path, name) == ERROR_SUCCESS;
}

RegistryValue ReadRegistryValue(HKEY root, const wchar_t* path, const wchar_t* name)
{
    RegistryValue value;
    ScopedRegKey key;
    // A key that cannot be opened gives the default-constructed value.
    if (key.Open(root, path, KEY_QUERY_VALUE) != ERROR_SUCCESS)
        return value;
    BYTE data[kValueBytes] = {};
    // The size passed is 2 bytes short of the buffer, so at least one zero wchar_t always follows
    // the data. A REG_SZ stored without a terminator still reads as a whole string.
    DWORD size = sizeof(data) - sizeof(wchar_t);  // room for a terminator the value may lack
    LSTATUS status = RegQueryValueExW(key.Get(), name, nullptr, &value.type, data, &size);
    // ERROR_MORE_DATA means the value exists but is longer than the buffer; it counts as existing,
    // but its data is not used.
    value.exists = status == ERROR_SUCCESS || status == ERROR_MORE_DATA;
    if (status != ERROR_SUCCESS)
        return value;
    // A REG_DWORD whose data is not 4 bytes leaves number as it was.
    if (value.type == REG_DWORD && size == sizeof(DWORD))
        memcpy(&value.number, data, sizeof(DWORD));
    if (value.type == REG_SZ)
        value.text = reinterpret_cast<const wchar_t*>(data);
    return value;
}

bool RegistryKeyExists(HKEY root, const wchar_t* path)
{
    ScopedRegKey key;
    return key.Open(root, path, KEY_QUERY_VALUE) == ERROR_SUCCESS;
}

void DeleteMainKey()
{
    DeleteRegistryTree(HKEY_LOCAL_MACHINE, kMainKeyPath);
}

bool ResetMainKey()
{
    DeleteMainKey();
    // Leaves the main key present and empty: no values and no subkeys.
    return CreateRegistryKey(HKEY_LOCAL_MACHINE, kMainKeyPath);
}

bool SetMainRaw(const wchar_t* name, DWORD type, const void* data, DWORD size)
{
    return SetRegistryRaw(HKEY_LOCAL_MACHINE, kMainKeyPath, name, type, data, size);
}

bool SetMainDword(const wchar_t* name, DWORD value)
{
    return SetMainRaw(name, REG_DWORD, &value, sizeof(value));
}

bool SetMainString(const wchar_t* name, const std::wstring& value)
{
    return SetMainRaw(name, REG_SZ, value.c_str(), StringBytes(value));
}

bool MainValueExists(const wchar_t* name)
{
    return ReadRegistryValue(HKEY_LOCAL_MACHINE, kMainKeyPath, name).exists;
}

bool DeleteMainValue(const wchar_t* name)
{
    return DeleteRegistryValue(HKEY_LOCAL_MACHINE, kMainKeyPath, name);
}

bool SetUserLanguage(const std::wstring& language)
{
    return SetRegistryString(HKEY_CURRENT_USER, kUserKeyPath, kLanguageValue, language);
}

bool SetDefaultLanguage(const std::wstring& language)
{
    return SetRegistryString(HKEY_LOCAL_MACHINE, kDefaultsKeyPath, kLanguageValue, language);
}

void DeleteLanguageKeys()
{
    DeleteRegistryTree(HKEY_CURRENT_USER, kUserKeyPath);
    DeleteRegistryTree(HKEY_LOCAL_MACHINE, kDefaultsKeyPath);
}

void DeletePolicyKey()
{
    DeleteRegistryTree(HKEY_LOCAL_MACHINE, kPolicyKeyPath);
}

bool SetPolicyDword(const wchar_t* name, DWORD value)
{
    return SetRegistryRaw(HKEY_LOCAL_MACHINE, kPolicyKeyPath, name, REG_DWORD, &value, sizeof(value));
}

bool SetMainKeyAccess(const wchar_t* sddl)
{
    HKEY key = nullptr;
    // Creates the key if needed, so that its security can be set.
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kMainKeyPath, 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr)
        != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr))
        return false;
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
    // "MACHINE\" is the object-name form that the security functions use for HKEY_LOCAL_MACHINE.
    std::wstring path = std::wstring(L"MACHINE\\") + kMainKeyPath;
    // PROTECTED_DACL_SECURITY_INFORMATION stops entries from being inherited from the parent, so
    // the key gets only the entries in sddl.
    DWORD status = SetNamedSecurityInfoW(&path[0], SE_REGISTRY_KEY,
                                         DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                         nullptr, dacl, nullptr);
    LocalFree(descriptor);
    return status == ERROR_SUCCESS;
}

std::wstring MainKeyAccess()
{
    std::wstring path = std::wstring(L"MACHINE\\") + kMainKeyPath;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // The string is "" when the security cannot be read or converted; only the DACL part is
    // written, which begins with "D:".
    if (GetNamedSecurityInfoW(&path[0], SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr, nullptr,
                              &descriptor) != ERROR_SUCCESS)
        return L"";
    wchar_t* sddl = nullptr;
    std::wstring result;
    if (ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                             &sddl, nullptr)) {
        result = sddl;
        LocalFree(sddl);
    }
    LocalFree(descriptor);
    return result;
}

bool SetPolicyString(const wchar_t* name, const std::wstring& value)
{
    return SetRegistryString(HKEY_LOCAL_MACHINE, kPolicyKeyPath, name, value);
}
