// Which jobs can have come from the printer side: the owner decision on
// security descriptors built from SDDL (under Wine every file belongs to
// the Wine user, so owners other than that are tried here), and what counts
// as a path on another host.
#include <gtest/gtest.h>

#include <windows.h>

#include <sddl.h>

#include <string>

#include "job/job_origin.h"

namespace {

// The owner of a descriptor made from sddl, kept alive by the test.
class SddlOwner {
public:
    explicit SddlOwner(const wchar_t* sddl)
    {
        ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor_, nullptr);
        BOOL defaulted = FALSE;
        if (descriptor_ != nullptr)
            GetSecurityDescriptorOwner(descriptor_, &owner_, &defaulted);
    }
    ~SddlOwner() { LocalFree(descriptor_); }
    PSID Get() const { return owner_; }

private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    PSID owner_ = nullptr;
};

}  // namespace

TEST(JobOriginTest, OnlySystemAdministratorsAndTheUserAreTrustedOwners)
{
    // The user the agent runs as, in these cases.
    SddlOwner user(L"O:S-1-5-21-1111-2222-3333-1001");
    ASSERT_NE(nullptr, user.Get());
    struct Case {
        const wchar_t* owner;
        bool trusted;
    } cases[] = {
        {L"O:SY", true},                               // the printer side as SYSTEM
        {L"O:BA", true},                               // the Administrators group
        {L"O:S-1-5-21-1111-2222-3333-1001", true},     // the user, printing
        {L"O:S-1-5-21-1111-2222-3333-1002", false},    // another user of the machine
        {L"O:S-1-5-21-9999-2222-3333-1001", false},    // the same RID in another domain
        {L"O:BU", false},                              // Users
        {L"O:WD", false},                              // Everyone
        {L"O:AU", false},                              // Authenticated Users
        {L"O:LS", false},                              // LOCAL SERVICE
        {L"O:NS", false},                              // NETWORK SERVICE
        {L"O:S-1-5-32-547", false},                    // Power Users
    };
    for (const Case& c : cases) {
        SddlOwner owner(c.owner);
        ASSERT_NE(nullptr, owner.Get()) << c.owner;
        EXPECT_EQ(c.trusted, IsTrustedJobOwner(owner.Get(), user.Get())) << c.owner;
    }
    SddlOwner system(L"O:SY");
    EXPECT_TRUE(IsTrustedJobOwner(system.Get(), nullptr)) << "no user: SYSTEM still trusted";
}

TEST(JobOriginTest, PathsOnAnotherHostAreTold)
{
    struct Case {
        const wchar_t* path;
        bool remote;
    } cases[] = {
        {L"\\\\printhost\\spool\\job.ini", true},
        {L"//printhost/spool/job.ini", true},
        {L"\\/printhost\\spool\\job.ini", true},
        {L"\\\\?\\UNC\\printhost\\spool\\job.ini", true},
        {L"\\\\.\\UNC\\printhost\\spool\\job.ini", true},
        {L"\\\\?\\Volume{01234567-89ab-cdef-0123-456789abcdef}\\job.ini", true},
        {L"\\\\.\\pipe\\job", true},
        {L"C:\\Jobs\\job.ini", false},
        {L"c:/Jobs/job.ini", false},
        {L"\\\\?\\C:\\Jobs\\job.ini", false},
        {L"\\\\.\\C:\\Jobs\\job.ini", false},
        {L"Jobs\\job.ini", false},
        {L"\\Jobs\\job.ini", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.remote, IsRemotePath(c.path)) << std::wstring(c.path).c_str();
}

// scripts/test.sh maps N: as a network drive in the test prefix.
TEST(JobOriginTest, AMappedNetworkDriveIsRemote)
{
    if (GetDriveTypeW(L"N:\\") != DRIVE_REMOTE)
        GTEST_SKIP() << "no network drive N: here";
    EXPECT_TRUE(IsRemotePath(L"N:\\spool\\job.ini"));
    EXPECT_TRUE(IsRemotePath(L"n:/spool/job.ini"));
    EXPECT_TRUE(IsRemotePath(L"\\\\?\\N:\\spool\\job.ini"));
}
