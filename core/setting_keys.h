// Where a setting comes from: the policy key, which only administrators
// write, pins a value; where the policy key lacks it, the main key holds it.
#pragma once

#include <windows.h>

#include "core/scoped.h"

enum SettingSource {
    kSettingMissing,     // in neither key: the default applies
    kSettingFromPolicy,  // pinned by policy (a value there that cannot be read still pins the default)
    kSettingFromKey,     // from the key the policy falls back to
};

// A pair of keys read together; either may be closed.
struct SettingKeys {
    ScopedRegKey policy;
    ScopedRegKey fallback;
};

// Opens HKLM\<policyPath> and HKLM\<fallbackPath> for reading; returns the
// fallback key's status (the policy key is optional).
LSTATUS OpenSettingKeys(const wchar_t* policyPath, const wchar_t* fallbackPath, SettingKeys* keys);

// The main key's settings: HKLM\Software\Policies\Orsanto, then
// HKLM\Software\Orsanto.
LSTATUS OpenMainSettingKeys(SettingKeys* keys);

// Read like the main key's values (see core/registry.h); a failed read
// leaves the default in place.
SettingSource ReadSettingNumber(const SettingKeys& keys, const wchar_t* name, DWORD* value);
SettingSource ReadSettingString(const SettingKeys& keys, const wchar_t* name, wchar_t* buffer, size_t bufferChars);
