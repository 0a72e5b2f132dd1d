// The registry as tests and benchmarks set it up and read it back: values
// of any type under any key, the agent's main key HKLM\Software\Orsanto,
// and the keys that choose the language of its messages.
#pragma once

#include <windows.h>

#include <string>

// A value as it is stored: its type, and its text (REG_SZ) or number
// (REG_DWORD of four bytes); exists is false when the key or value is
// missing. A value over 2 KB gives its type only.
struct RegistryValue {
    bool exists = false;
    DWORD type = REG_NONE;
    std::wstring text;
    DWORD number = 0;
};

// Any key: created when missing. False when the key or value cannot be written.
bool SetRegistryRaw(HKEY root, const wchar_t* path, const wchar_t* name, DWORD type, const void* data, DWORD size);
bool SetRegistryString(HKEY root, const wchar_t* path, const wchar_t* name, const std::wstring& value);
bool CreateRegistryKey(HKEY root, const wchar_t* path);
void DeleteRegistryTree(HKEY root, const wchar_t* path);  // the key and everything below it
bool DeleteRegistryValue(HKEY root, const wchar_t* path, const wchar_t* name);
RegistryValue ReadRegistryValue(HKEY root, const wchar_t* path, const wchar_t* name);
bool RegistryKeyExists(HKEY root, const wchar_t* path);

// The main key.
void DeleteMainKey();
bool ResetMainKey();  // deleted and created empty
bool SetMainRaw(const wchar_t* name, DWORD type, const void* data, DWORD size);
bool SetMainDword(const wchar_t* name, DWORD value);
bool SetMainString(const wchar_t* name, const std::wstring& value);  // REG_SZ with its terminator
bool MainValueExists(const wchar_t* name);
bool DeleteMainValue(const wchar_t* name);
// The main key's access list: set from SDDL ("D:P(...)", protected; the key
// created when missing), and
// read back as SDDL (empty when it cannot be read).
bool SetMainKeyAccess(const wchar_t* sddl);
std::wstring MainKeyAccess();

// The policy key HKLM\Software\Policies\Orsanto, whose values the agent
// reads before the main key's.
void DeletePolicyKey();  // with its Defaults key
bool SetPolicyDword(const wchar_t* name, DWORD value);
bool SetPolicyString(const wchar_t* name, const std::wstring& value);

// "Language" under the per-user key (HKCU) and the machine's defaults key.
bool SetUserLanguage(const std::wstring& language);
bool SetDefaultLanguage(const std::wstring& language);
void DeleteLanguageKeys();  // both keys, whatever they hold
