// The job folder's check: the decision on security descriptors built from
// SDDL (Wine keeps no access list set on a file, so real folders cannot
// carry most of these), and the check of real folders and files through a
// handle.
#include <gtest/gtest.h>

#include <windows.h>

#include <sddl.h>

#include <string>
#include <vector>

#include "core/scoped.h"
#include "core/token_user.h"
#include "printer_side/job_folder.h"
#include "support/files.h"

namespace {

// The account that writes the jobs, and another user.
constexpr wchar_t kAccount[] = L"S-1-5-21-1-2-3-1001";
constexpr wchar_t kOther[] = L"S-1-5-21-1-2-3-1002";

struct SidHolder {
    PSID sid = nullptr;
    ~SidHolder() { LocalFree(sid); }
};

std::wstring WithAccounts(std::wstring sddl)
{
    for (auto [name, sid] : {std::pair<const wchar_t*, const wchar_t*>{L"<me>", kAccount}, {L"<other>", kOther}}) {
        for (size_t at = sddl.find(name); at != std::wstring::npos; at = sddl.find(name))
            sddl.replace(at, wcslen(name), sid);
    }
    return sddl;
}

struct FolderCase {
    const char* what;
    const wchar_t* sddl;      // <me>: the account, <other>: another user
    const wchar_t* refusal;   // "" when allowed, else text the reason holds
};

const wchar_t kSafe[] = L"(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;<me>)";

TEST(JobFolderTest, OnlyTheAccountSystemAndAdministratorsMayWrite)
{
    const std::wstring safe = kSafe;
    const std::vector<FolderCase> cases = {
        // owners
        {"owned by the account", L"O:<me>D:", L""},
        {"owned by SYSTEM", L"O:SYD:", L""},
        {"owned by Administrators", L"O:BAD:", L""},
        {"owned by another user", L"O:<other>D:", L"owner S-1-5-21-1-2-3-1002"},
        {"owned by Users", L"O:BUD:", L"owner S-1-5-32-545"},
        {"owned by Everyone", L"O:WDD:", L"owner S-1-1-0"},
        {"no owner", L"D:", L"owner cannot be read"},
        // no access list (a NULL one below: Wine's SDDL reads NO_ACCESS_CONTROL as an empty list)
        {"no access list at all", L"O:BA", L"no access list"},
        // the trusted, with any rights
        {"full control for the trusted", L"O:BAD:P", L""},
        {"read and execute for Users", L"O:BAD:P(A;OICI;0x1200a9;;;BU)", L""},
        {"read for Authenticated Users and Everyone", L"O:BAD:(A;OICI;FR;;;AU)(A;;FR;;;WD)", L""},
        // write-type rights for others, each on its own
        {"Everyone full control", L"O:BAD:(A;OICI;FA;;;WD)", L"S-1-1-0 may write it"},
        {"Users add file", L"O:BAD:(A;;0x2;;;BU)", L"S-1-5-32-545 may write it (access 0x2)"},
        {"Users add subfolder", L"O:BAD:(A;;0x4;;;BU)", L"S-1-5-32-545 may write it (access 0x4)"},
        {"Users delete child", L"O:BAD:(A;;0x40;;;BU)", L"S-1-5-32-545 may write it (access 0x40)"},
        {"Users delete", L"O:BAD:(A;;SD;;;BU)", L"S-1-5-32-545 may write it"},
        {"Users write DAC", L"O:BAD:(A;;WD;;;BU)", L"S-1-5-32-545 may write it"},
        {"Users write owner", L"O:BAD:(A;;WO;;;BU)", L"S-1-5-32-545 may write it"},
        {"Users generic write", L"O:BAD:(A;;GW;;;BU)", L"S-1-5-32-545 may write it"},
        {"Users generic all", L"O:BAD:(A;;GA;;;BU)", L"S-1-5-32-545 may write it"},
        {"Authenticated Users modify", L"O:BAD:(A;OICI;0x1301bf;;;AU)", L"S-1-5-11 may write it"},
        {"another user write", L"O:BAD:(A;;FW;;;<other>)", L"S-1-5-21-1-2-3-1002 may write it"},
        // inherit-only entries reach the files and folders made in it
        {"inherit-only full control for CREATOR OWNER", L"O:BAD:(A;OICIIO;GA;;;CO)", L""},
        {"inherit-only read for Users", L"O:BAD:(A;OICIIO;GR;;;BU)", L""},
        {"inherit-only write on files for Users", L"O:BAD:(A;OIIO;FW;;;BU)",
         L"S-1-5-32-545 may write the files and folders created in it"},
        {"inherit-only write on folders for another user", L"O:BAD:(A;CIIO;GA;;;<other>)",
         L"S-1-5-21-1-2-3-1002 may write the files and folders created in it"},
        // deny entries take nothing away from the rule
        {"a deny entry beside the trusted", L"O:BAD:(D;;FA;;;WD)", L""},
        {"a deny entry before an allowing one", L"O:BAD:(D;;FA;;;BU)(A;;FA;;;BU)", L"S-1-5-32-545 may write it"},
    };
    SidHolder account;
    ASSERT_TRUE(ConvertStringSidToSidW(kAccount, &account.sid));
    for (const FolderCase& test : cases) {
        SCOPED_TRACE(test.what);
        std::wstring sddl = test.sddl;
        // The trusted's full control rides along wherever there is an access list.
        if (size_t dacl = sddl.find(L"D:"); dacl != std::wstring::npos) {
            size_t entries = sddl.find(L'(', dacl);
            sddl.insert(entries == std::wstring::npos ? sddl.size() : entries, safe);
        }
        sddl = WithAccounts(sddl);
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor,
                                                                         nullptr))
            << GetLastError();
        std::wstring reason = L"(unset)";
        bool allowed = JobFolderSecurityAllows(descriptor, account.sid, &reason);
        LocalFree(descriptor);
        std::string shown(reason.begin(), reason.end());
        if (*test.refusal == L'\0') {
            EXPECT_TRUE(allowed) << shown;
            EXPECT_EQ(L"", reason);
        } else {
            EXPECT_FALSE(allowed);
            EXPECT_NE(std::wstring::npos, reason.find(test.refusal)) << shown;
        }
    }

    // A NULL access list: everyone may do anything.
    SidHolder administrators;
    ASSERT_TRUE(ConvertStringSidToSidW(L"S-1-5-32-544", &administrators.sid));
    SECURITY_DESCRIPTOR open;
    ASSERT_TRUE(InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION));
    ASSERT_TRUE(SetSecurityDescriptorOwner(&open, administrators.sid, FALSE));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&open, TRUE, nullptr /* NULL access list */, FALSE));
    std::wstring reason;
    EXPECT_FALSE(JobFolderSecurityAllows(&open, account.sid, &reason));
    EXPECT_NE(std::wstring::npos, reason.find(L"no access list, so everyone may write it"));
}

// The access list this side gives a folder it creates passes its own check,
// for SYSTEM (the spooler) and for a user alike; owned by anyone trusted.
TEST(JobFolderTest, TheAccessListOfACreatedFolderPasses)
{
    for (const wchar_t* who : {kAccount, L"S-1-5-18"}) {
        SCOPED_TRACE(std::string(who, who + wcslen(who)));
        SidHolder account;
        ASSERT_TRUE(ConvertStringSidToSidW(who, &account.sid));
        std::wstring sddl = JobFolderSddl(account.sid);
        EXPECT_NE(std::wstring::npos, sddl.find(L"D:P")) << "nothing inherited from above";
        for (const wchar_t* owner : {L"O:BA", L"O:SY"}) {
            PSECURITY_DESCRIPTOR descriptor = nullptr;
            ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW((owner + sddl).c_str(), SDDL_REVISION_1,
                                                                             &descriptor, nullptr));
            std::wstring reason;
            EXPECT_TRUE(JobFolderSecurityAllows(descriptor, account.sid, &reason))
                << std::string(reason.begin(), reason.end());
            LocalFree(descriptor);
        }
    }
}

// Real folders and files, judged through a handle: what is there already
// is checked as it is, a file is no folder, a missing parent is an error.
TEST(JobFolderTest, PreparesAndChecksRealFolders)
{
    TokenUserInfo user;
    ASSERT_TRUE(ReadProcessUser(&user));
    std::wstring root = MakeTestFolder(L"job-folder");
    ASSERT_TRUE(WriteFileBytes(root + L"\\a-file", "x"));
    struct RealCase {
        const char* what;
        std::wstring path;
        bool protect;
        DWORD error;
        const wchar_t* reason;
    } cases[] = {
        {"a new protected folder", root + L"\\protected", true, ERROR_SUCCESS, L""},
        {"the same folder again", root + L"\\protected", true, ERROR_SUCCESS, L""},
        {"a new inheriting folder", root + L"\\inheriting", false, ERROR_SUCCESS, L""},
        {"a file at the name", root + L"\\a-file", true, ERROR_DIRECTORY, L"it is a file, not a folder"},
        {"under a file", root + L"\\a-file\\sub", true, ERROR_PATH_NOT_FOUND, L""},
        {"under a missing folder", root + L"\\missing\\sub", false, ERROR_PATH_NOT_FOUND, L""},
    };
    for (const RealCase& test : cases) {
        SCOPED_TRACE(test.what);
        ScopedHandle folder;
        std::wstring reason;
        DWORD error = PrepareJobFolder(test.path, test.protect, user.Sid(), &folder, &reason);
        EXPECT_EQ(test.error, error) << std::string(reason.begin(), reason.end());
        EXPECT_EQ(test.reason, reason);
        EXPECT_EQ(error == ERROR_SUCCESS, folder.IsValid());
    }
    EXPECT_EQ("x", ReadFileBytes(root + L"\\a-file"));

    ScopedHandle folder;
    std::wstring reason;
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND),
              OpenJobFolder(root + L"\\nothing", user.Sid(), &folder, &reason));
    EXPECT_FALSE(FileExists(root + L"\\nothing")) << "a check creates nothing";
    DeleteFolderTree(root);
}

TEST(JobFolderTest, TheDefaultFolderOfAUserIsInItsTemporaryFolder)
{
    TokenUserInfo user;
    ASSERT_TRUE(ReadProcessUser(&user));
    wchar_t temp[MAX_PATH];
    ASSERT_NE(0u, GetTempPathW(ARRAYSIZE(temp), temp));
    JobFolderDefault place;
    ASSERT_TRUE(DefaultJobFolder(user.Sid(), &place));
    EXPECT_EQ(std::wstring(temp) + L"orsanto-jobs", place.path);
    EXPECT_EQ(L"", place.parent);
    EXPECT_FALSE(place.protect);

    SidHolder system;
    ASSERT_TRUE(ConvertStringSidToSidW(L"S-1-5-18", &system.sid));
    ASSERT_TRUE(DefaultJobFolder(system.sid, &place));
    wchar_t programData[MAX_PATH];
    ASSERT_NE(0u, GetEnvironmentVariableW(L"ProgramData", programData, ARRAYSIZE(programData)));
    EXPECT_EQ(std::wstring(programData) + L"\\Orsanto\\Jobs", place.path);
    EXPECT_EQ(std::wstring(programData) + L"\\Orsanto", place.parent);
    EXPECT_TRUE(place.protect);
}

}  // namespace
