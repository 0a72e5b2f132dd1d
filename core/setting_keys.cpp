// Reads a setting from the policy key first, then from the key it falls
// back to.
#include "core/setting_keys.h"

#include "core/constants.h"
#include "core/registry.h"

namespace {

// Whether the key read holds the value: one that exists but cannot be read
// (too long) still decides, and its setting keeps the default.
bool Holds(LSTATUS status)
{
    return status != ERROR_FILE_NOT_FOUND;
}

}  // namespace

LSTATUS OpenSettingKeys(const wchar_t* policyPath, const wchar_t* fallbackPath, SettingKeys* keys)
{
    keys->policy.Open(HKEY_LOCAL_MACHINE, policyPath, kReadAccess);
    return keys->fallback.Open(HKEY_LOCAL_MACHINE, fallbackPath, kReadAccess);
}

LSTATUS OpenMainSettingKeys(SettingKeys* keys)
{
    return OpenSettingKeys(kPolicyKeyPath, kMainKeyPath, keys);
}

SettingSource ReadSettingNumber(const SettingKeys& keys, const wchar_t* name, DWORD* value)
{
    if (keys.policy.IsOpen() && Holds(ReadRegistryNumber(keys.policy.Get(), name, value)))
        return kSettingFromPolicy;
    if (keys.fallback.IsOpen() && Holds(ReadRegistryNumber(keys.fallback.Get(), name, value)))
        return kSettingFromKey;
    return kSettingMissing;
}

SettingSource ReadSettingString(const SettingKeys& keys, const wchar_t* name, wchar_t* buffer, size_t bufferChars)
{
    if (keys.policy.IsOpen() && Holds(ReadRegistryString(keys.policy.Get(), name, buffer, bufferChars)))
        return kSettingFromPolicy;
    if (keys.fallback.IsOpen() && Holds(ReadRegistryString(keys.fallback.Get(), name, buffer, bufferChars)))
        return kSettingFromKey;
    if (bufferChars > 0)
        buffer[0] = L'\0';
    return kSettingMissing;
}
