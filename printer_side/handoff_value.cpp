// The hand-off value; see handoff_value.h.
#include "printer_side/handoff_value.h"

#include "core/constants.h"
#include "core/settings.h"

std::wstring ThisUserName()
{
    wchar_t user[kUserNameChars];
    FetchUserName(user);
    return user;
}

LSTATUS OpenHandOffKey(HKEY* key)
{
    // Opened with set and query rights only; a missing key is created non-volatile, with the
    // access list it inherits.
    return RegCreateKeyExW(HKEY_LOCAL_MACHINE, kMainKeyPath, 0, nullptr, 0, KEY_SET_VALUE | KEY_QUERY_VALUE,
                           nullptr /* inherited access list */, key, nullptr);
}

LSTATUS SetHandOffValue(HKEY key, const wchar_t* valueName, const std::wstring& jobPath)
{
    // The size is in bytes and counts the terminator: a 10-character path gives (10 + 1) * 2 = 22.
    return RegSetValueExW(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(jobPath.c_str()),
                          static_cast<DWORD>((jobPath.size() + 1) * sizeof(wchar_t)));
}

LSTATUS SetHandOffValue(const wchar_t* valueName, const std::wstring& jobPath)
{
    HKEY key = nullptr;
    // On an open failure that status comes back and nothing is written.
    LSTATUS status = OpenHandOffKey(&key);
    if (status != ERROR_SUCCESS)
        return status;
    status = SetHandOffValue(key, valueName, jobPath);
    // Closed whether or not the set succeeded; the set's status is what returns.
    RegCloseKey(key);
    return status;
}
