// Security descriptors for the package's steps: built from SDDL, read back
// as SDDL for a rollback, and the privileges that let the installer's own
// account set an owner.
#pragma once

#include <windows.h>

#include <string>

// A descriptor made from SDDL, freed with the object.
struct Descriptor {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    Descriptor() = default;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor();
    PACL Dacl() const;   // null when it has none
    PSID Owner() const;  // null when it names none
    bool DaclProtected() const;
};

// ERROR_SUCCESS, or why sddl makes no descriptor with an access list.
DWORD BuildDescriptor(const wchar_t* sddl, Descriptor* result);

// The parts of what (OWNER_SECURITY_INFORMATION, DACL_...) as SDDL; empty
// when it cannot be read.
std::wstring DescriptorText(PSECURITY_DESCRIPTOR descriptor, SECURITY_INFORMATION what);

// Enables the privileges that let an owner be set (SeTakeOwnership,
// SeRestore) while it lives, where the account has them; puts the earlier
// state back at the end.
class ScopedOwnerPrivileges {
public:
    ScopedOwnerPrivileges();
    ~ScopedOwnerPrivileges();
    ScopedOwnerPrivileges(const ScopedOwnerPrivileges&) = delete;
    ScopedOwnerPrivileges& operator=(const ScopedOwnerPrivileges&) = delete;

    // TOKEN_PRIVILEGES with room for both.
    struct Privileges {
        DWORD count;
        LUID_AND_ATTRIBUTES privileges[2];
    };

private:
    HANDLE token_ = nullptr;
    Privileges earlier_ = {};
    DWORD earlierSize_ = 0;
};
