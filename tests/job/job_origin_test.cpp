// Which jobs can have come from the printer side: the owner decision on
// security descriptors built from SDDL (under Wine every file belongs to
// the Wine user, so owners other than that are tried here), and what counts
// as a path on another host.
#include <gtest/gtest.h>

#include <windows.h>

#include <sddl.h>

#include <string>

#include "core/token_user.h"
#include "job/job_origin.h"
#include "path_cases.h"
#include "support/text.h"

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
        EXPECT_EQ(c.trusted, IsTrustedAccount(owner.Get(), user.Get())) << c.owner;
    }
    SddlOwner system(L"O:SY");
    EXPECT_TRUE(IsTrustedAccount(system.Get(), nullptr)) << "no user: SYSTEM still trusted";
}

// Judged by text alone, before anything opens the path: only a full path on
// a drive is a job path. NT forms reach pipes, devices and other hosts. The
// cases are shared with the client header's test (path_cases.h).
TEST(JobOriginTest, OnlyFullDrivePathsAreJobPathsByTheirText)
{
    for (const PathCase& c : kPathCases)
        EXPECT_EQ(c.form, ClassifyPathText(c.path)) << Utf8(c.path);
}

TEST(JobOriginTest, FinalPathsAreOnALocalDriveOrNot)
{
    struct Case {
        const wchar_t* path;
        PathForm form;
    } cases[] = {
        {L"\\\\?\\C:\\Jobs\\job.ini", kLocalDrivePath},
        {L"\\\\?\\UNC\\printhost\\spool\\job.ini", kRemotePath},
        {L"\\\\?\\Volume{01234567-89ab-cdef-0123-456789abcdef}\\job.ini", kNotADrivePath},
        {L"C:\\Jobs\\job.ini", kNotADrivePath},  // never given without its prefix
        {L"", kNotADrivePath},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.form, ClassifyFinalPath(c.path)) << Utf8(c.path);
}

// scripts/test.sh maps N: as a network drive in the test prefix.
TEST(JobOriginTest, AMappedNetworkDriveIsRemote)
{
    if (GetDriveTypeW(L"N:\\") != DRIVE_REMOTE)
        GTEST_SKIP() << "no network drive N: here";
    EXPECT_EQ(kRemotePath, ClassifyPathText(L"N:\\spool\\job.ini"));
    EXPECT_EQ(kRemotePath, ClassifyPathText(L"n:/spool/job.ini"));
    EXPECT_EQ(kRemotePath, ClassifyPathText(L"\\\\?\\N:\\spool\\job.ini"));
    EXPECT_EQ(kRemotePath, ClassifyFinalPath(L"\\\\?\\N:\\spool\\job.ini"));
}

// A pinned job folder admits its own files and those of folders below it,
// however an administrator wrote it, and nothing beside it.
TEST(JobOriginTest, TheJobFolderAdmitsOnlyPathsInsideIt)
{
    struct Case {
        const wchar_t* value;
        const wchar_t* finalPath;
        bool inside;
    } cases[] = {
        {L"C:\\Jobs", L"\\\\?\\C:\\Jobs\\job.ini", true},
        {L"C:\\Jobs\\", L"\\\\?\\C:\\Jobs\\job.ini", true},
        {L"c:\\jobs", L"\\\\?\\C:\\JOBS\\job.ini", true},
        {L"C:/Jobs/", L"\\\\?\\C:\\Jobs\\job.ini", true},
        {L"\\\\?\\C:\\Jobs", L"\\\\?\\C:\\Jobs\\job.ini", true},
        {L"C:\\Jobs", L"\\\\?\\C:\\Jobs\\2026\\job.ini", true},
        {L"C:\\Spool\\..\\Jobs", L"\\\\?\\C:\\Jobs\\job.ini", true},
        {L"C:\\", L"\\\\?\\C:\\Jobs\\job.ini", true},
        {L"C:\\Jobs", L"\\\\?\\C:\\Jobs2\\job.ini", false},
        {L"C:\\Jobs", L"\\\\?\\C:\\Jobs.ini", false},
        {L"C:\\Jobs", L"\\\\?\\C:\\Jobs", false},
        {L"C:\\Jobs", L"\\\\?\\C:\\Jobs\\", false},
        {L"C:\\Jobs", L"\\\\?\\C:\\Users\\bob\\thesis.docx", false},
        {L"C:\\Jobs", L"\\\\?\\D:\\Jobs\\job.ini", false},
        {L"C:\\Jobs\\Spool", L"\\\\?\\C:\\Jobs\\job.ini", false},
        {L"C:\\", L"\\\\?\\D:\\job.ini", false},
    };
    for (const Case& c : cases) {
        wchar_t folder[MAX_PATH];
        ASSERT_TRUE(NormalizeJobFolder(c.value, folder, ARRAYSIZE(folder))) << Utf8(c.value);
        EXPECT_EQ(c.inside, IsInJobFolder(c.finalPath, folder)) << Utf8(c.value) << " " << Utf8(c.finalPath);
    }
    // What names no folder on a drive pins nothing an administrator meant.
    for (const wchar_t* value : {L"Jobs", L"\\\\printhost\\jobs", L"\\\\?\\UNC\\printhost\\jobs", L"C:Jobs",
                                 L"\\Jobs"}) {
        wchar_t folder[MAX_PATH];
        EXPECT_FALSE(NormalizeJobFolder(value, folder, ARRAYSIZE(folder))) << Utf8(value);
    }
}
