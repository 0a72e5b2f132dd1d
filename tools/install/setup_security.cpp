// Security descriptors from and to SDDL, and the owner privileges, for the
// steps that set access lists.
#include "setup_security.h"

#include <sddl.h>

Descriptor::~Descriptor()
{
    if (descriptor != nullptr)
        LocalFree(descriptor);
}

PACL Descriptor::Dacl() const
{
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    // Null both when the call fails and when the descriptor has no DACL; a DACL that is present
    // but null also yields null.
    return GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) && present ? dacl : nullptr;
}

PSID Descriptor::Owner() const
{
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    return GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) ? owner : nullptr;
}

bool Descriptor::DaclProtected() const
{
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    // True only when the control bits can be read and SE_DACL_PROTECTED is among them.
    return GetSecurityDescriptorControl(descriptor, &control, &revision) && (control & SE_DACL_PROTECTED) != 0;
}

DWORD BuildDescriptor(const wchar_t* sddl, Descriptor* result)
{
    // On success result owns the LocalAlloc'd descriptor, which ~Descriptor frees.
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &result->descriptor, nullptr))
        return GetLastError();
    // SDDL without a DACL fails here, yet the descriptor stays in result and is still freed with
    // it.
    return result->Dacl() != nullptr ? ERROR_SUCCESS : ERROR_INVALID_SECURITY_DESCR;
}

std::wstring DescriptorText(PSECURITY_DESCRIPTOR descriptor, SECURITY_INFORMATION what)
{
    wchar_t* sddl = nullptr;
    // A null descriptor or a failed conversion gives empty text, which callers take as "not
    // known".
    if (descriptor == nullptr
        || !ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, what, &sddl, nullptr))
        return L"";
    std::wstring text = sddl;
    LocalFree(sddl);
    return text;
}

ScopedOwnerPrivileges::ScopedOwnerPrivileges()
{
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token_)) {
        // A null token_ tells the destructor there is nothing to restore or close.
        token_ = nullptr;
        return;
    }
    Privileges wanted = {2, {}};
    LookupPrivilegeValueW(nullptr, SE_TAKE_OWNERSHIP_NAME, &wanted.privileges[0].Luid);
    LookupPrivilegeValueW(nullptr, SE_RESTORE_NAME, &wanted.privileges[1].Luid);
    wanted.privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    wanted.privileges[1].Attributes = SE_PRIVILEGE_ENABLED;
    // Succeeds with ERROR_NOT_ALL_ASSIGNED where the account lacks one: the
    // call that needs it then says so.
    if (!AdjustTokenPrivileges(token_, FALSE, reinterpret_cast<TOKEN_PRIVILEGES*>(&wanted), sizeof(earlier_),
                               reinterpret_cast<TOKEN_PRIVILEGES*>(&earlier_), &earlierSize_))
        earlierSize_ = 0;
}

ScopedOwnerPrivileges::~ScopedOwnerPrivileges()
{
    if (token_ == nullptr)
        return;
    // earlierSize_ is zero only when the adjustment failed; otherwise earlier_ holds the earlier
    // state of the privileges that were changed, which is put back before the token closes.
    if (earlierSize_ != 0)
        AdjustTokenPrivileges(token_, FALSE, reinterpret_cast<TOKEN_PRIVILEGES*>(&earlier_), 0, nullptr, nullptr);
    CloseHandle(token_);
}
