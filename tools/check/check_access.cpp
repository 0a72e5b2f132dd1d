// orsanto-check: who may set values in the main key (see check_access.h).
#include "check_access.h"

#include <aclapi.h>
#include <sddl.h>

#include <string>

#include "core/constants.h"
#include "core/settings_table.h"
#include "core/text.h"

namespace {

// An account's name for a line of the report ("BUILTIN\\Users"), or its SID.
std::wstring AccountName(PSID sid)
{
    wchar_t name[256];
    wchar_t domain[256];
    DWORD nameChars = ARRAYSIZE(name);
    DWORD domainChars = ARRAYSIZE(domain);
    SID_NAME_USE use;
    if (LookupAccountSidW(nullptr, sid, name, &nameChars, domain, &domainChars, &use))
        return domainChars > 0 ? std::wstring(domain) + L"\\" + name : std::wstring(name);
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text))
        return L"an unknown account";
    std::wstring result = text;
    LocalFree(text);
    return result;
}

// SYSTEM and administrators may set values by design; CREATOR OWNER stands
// for whoever creates a subkey, not for anyone on this key.
bool IsExpectedWriter(PSID sid)
{
    return IsWellKnownSid(sid, WinLocalSystemSid) || IsWellKnownSid(sid, WinBuiltinAdministratorsSid)
        || IsWellKnownSid(sid, WinCreatorOwnerSid);
}

bool MaySetValues(ACCESS_MASK mask)
{
    return (mask & (KEY_SET_VALUE | GENERIC_WRITE | GENERIC_ALL)) != 0;
}

// The accounts other than administrators and SYSTEM that the main key's
// access list lets set values, comma-separated; false when the list cannot
// be read. Entries that apply to subkeys only are left out; a null list
// lets everyone.
bool OthersWhoMaySetValues(std::wstring* others)
{
    wchar_t path[kPathChars];
    FormatText(path, ARRAYSIZE(path), L"MACHINE\\%ls", kMainKeyPath);
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                              &descriptor)
        != ERROR_SUCCESS)
        return false;
    others->clear();
    if (dacl == nullptr)
        *others = L"Everyone (the key has no access list)";
    for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
        ACE_HEADER* header = nullptr;
        if (!GetAce(dacl, i, reinterpret_cast<void**>(&header)) || header->AceType != ACCESS_ALLOWED_ACE_TYPE
            || (header->AceFlags & INHERIT_ONLY_ACE) != 0)
            continue;
        auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
        PSID sid = &ace->SidStart;
        if (!MaySetValues(ace->Mask) || IsExpectedWriter(sid))
            continue;
        *others += (others->empty() ? L"" : L", ") + AccountName(sid);
    }
    LocalFree(descriptor);
    return true;
}

}  // namespace

void CheckWhoSetsTheSettings(Check* check)
{
    std::wstring others;
    if (!OthersWhoMaySetValues(&others)) {
        Say(check, kNote, L"the access list of HKLM\\%ls cannot be read", kMainKeyPath);
        return;
    }
    if (others.empty()) {
        Say(check, kOk, L"only administrators and SYSTEM can set values in HKLM\\%ls", kMainKeyPath);
        return;
    }
    bool everyPinned = true;
    for (const SettingRow& row : kSettingRows) {
        Stored stored;
        if (row.place != kPolicyOrMainKey
            || (Describe(check, row.valueName, &stored) && stored.source == kSettingFromPolicy))
            continue;
        everyPinned = false;
        Say(check, kProblem, L"%ls can set values in HKLM\\%ls and no policy pins \"%ls\": %ls", others.c_str(),
            kMainKeyPath, row.valueName, row.harm);
    }
    if (everyPinned)
        Say(check, kOk, L"%ls can set values in HKLM\\%ls (to take their jobs over); policy pins every setting",
            others.c_str(), kMainKeyPath);
}
