// The installation folder's access list, judged on descriptors (Wine keeps
// no list for files): which folders get a list of their own, and that
// nobody but administrators and SYSTEM can change what it protects.
#include <windows.h>

#include <sddl.h>

#include <gtest/gtest.h>

#include "setup_folder.h"

namespace {

// One row of the table: an install folder, the Program Files folder it is judged against, and the
// rule InstallFolderRule must return for that pair.
struct RuleCase {
    const wchar_t* folder;
    const wchar_t* programFiles;
    FolderRule rule;
};

// Paths that differ from Program Files only in case, a trailing backslash or a trailing "." still
// lie inside it and inherit, as does a deeper vendor folder. Near misses get a list of their own:
// a sibling whose name merely starts with the same text, a ".." that climbs out, another drive, or
// an empty Program Files path. A root, a bare drive, a relative path, a UNC path and the empty
// string are not taken as a folder at all.
const RuleCase kRuleCases[] = {
    {L"C:\\Program Files\\Orsanto", L"C:\\Program Files", FolderRule::kInherits},
    {L"c:\\program files\\orsanto\\", L"C:\\Program Files\\", FolderRule::kInherits},
    {L"C:\\Program Files\\Orsanto\\.", L"C:\\Program Files\\.", FolderRule::kInherits},
    {L"C:\\Program Files\\Vendor\\Orsanto", L"C:\\Program Files", FolderRule::kInherits},
    {L"C:\\Program Files (x86)\\Orsanto", L"C:\\Program Files", FolderRule::kOwnList},
    {L"C:\\Program FilesOrsanto", L"C:\\Program Files", FolderRule::kOwnList},
    {L"C:\\Program Files\\..\\Orsanto", L"C:\\Program Files", FolderRule::kOwnList},
    {L"D:\\Apps\\Orsanto", L"C:\\Program Files", FolderRule::kOwnList},
    {L"C:\\Orsanto", L"", FolderRule::kOwnList},
    {L"D:\\", L"C:\\Program Files", FolderRule::kNotAFolder},
    {L"D:", L"C:\\Program Files", FolderRule::kNotAFolder},
    {L"Orsanto", L"C:\\Program Files", FolderRule::kNotAFolder},
    {L"\\\\server\\share\\Orsanto", L"C:\\Program Files", FolderRule::kNotAFolder},
    {L"", L"C:\\Program Files", FolderRule::kNotAFolder},
};

// What an account may do by the list's entries, for the folder itself or
// for what is created in it (files: object-inherited; folders:
// container-inherited).
enum class Target { kFolder, kFile, kSubfolder };

// Sums the rights the list's entries grant one well-known account for one target. For the folder
// an entry counts unless it is inherit-only; for new files only with object inheritance; for new
// subfolders only with container inheritance. Example: an entry flagged container-inherit and
// inherit-only adds its mask for kSubfolder but not for kFolder or kFile. Masks of matching
// entries are OR-ed, so two entries for one account combine.
ACCESS_MASK AllowedTo(PACL dacl, WELL_KNOWN_SID_TYPE who, Target target)
{
    // SECURITY_MAX_SID_SIZE holds any SID, so CreateWellKnownSid never needs a second call with a
    // larger buffer.
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof(sid);
    EXPECT_TRUE(CreateWellKnownSid(who, nullptr, sid, &size));
    ACCESS_MASK allowed = 0;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        EXPECT_TRUE(GetAce(dacl, i, reinterpret_cast<void**>(&ace)));
        // The entry is read through the allow-entry layout, so any other kind would be summed as
        // if it allowed; the check reports it instead.
        EXPECT_EQ(ACCESS_ALLOWED_ACE_TYPE, ace->Header.AceType) << "an entry that is not an allow entry";
        BYTE flags = ace->Header.AceFlags;
        bool applies = target == Target::kFolder      ? (flags & INHERIT_ONLY_ACE) == 0
                       : target == Target::kFile      ? (flags & OBJECT_INHERIT_ACE) != 0
                                                      : (flags & CONTAINER_INHERIT_ACE) != 0;
        if (applies && EqualSid(&ace->SidStart, sid))
            allowed |= ace->Mask;
    }
    return allowed;
}

}  // namespace

TEST(InstallFolder, OnlyAFolderOutsideProgramFilesGetsAListOfItsOwn)
{
    for (const RuleCase& c : kRuleCases) {
        // The rules are compared as int so a failure prints plain numbers, followed by both paths
        // quoted.
        EXPECT_EQ(static_cast<int>(c.rule), static_cast<int>(InstallFolderRule(c.folder, c.programFiles)))
            << testing::PrintToString(std::wstring(c.folder)) << " in "
            << testing::PrintToString(std::wstring(c.programFiles));
    }
}

TEST(InstallFolder, OnlyAdministratorsAndSystemCanChangeWhatItsListProtects)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(kInstallFolderAccess, SDDL_REVISION_1,
                                                                     &descriptor, nullptr));
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
    // A protected list takes no inherited entries from the parent folder, so the descriptor's
    // entries are the whole list.
    EXPECT_NE(0, control & SE_DACL_PROTECTED) << "the folder above must not add entries";
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    ASSERT_TRUE(GetSecurityDescriptorOwner(descriptor, &owner, &defaulted));
    ASSERT_NE(nullptr, owner);
    // An owner can rewrite the list whatever it grants, so the owner must be one of the accounts
    // allowed to change it.
    EXPECT_TRUE(IsWellKnownSid(owner, WinBuiltinAdministratorsSid)) << "an owner may always change the list";
    BOOL present = FALSE;
    PACL dacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
    ASSERT_TRUE(present && dacl != nullptr);

    // Every right that alters contents, attributes, the list or the owner, or deletes; users may
    // hold none of them on any target.
    const ACCESS_MASK kChanges = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES | DELETE
                                 | FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER;
    const ACCESS_MASK kReadAndRun = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;
    // Each account is checked for the folder and for files and subfolders created in it, since
    // inherited entries may grant more than the folder's own.
    for (Target target : {Target::kFolder, Target::kFile, Target::kSubfolder}) {
        SCOPED_TRACE(static_cast<int>(target));
        for (WELL_KNOWN_SID_TYPE admin : {WinBuiltinAdministratorsSid, WinLocalSystemSid})
            EXPECT_EQ(static_cast<ACCESS_MASK>(FILE_ALL_ACCESS), AllowedTo(dacl, admin, target));
        ACCESS_MASK users = AllowedTo(dacl, WinBuiltinUsersSid, target);
        // Users need at least read and execute; bits outside kChanges beyond these are not
        // refused.
        EXPECT_EQ(kReadAndRun, users & kReadAndRun) << "users cannot run the agent";
        EXPECT_EQ(0u, users & kChanges) << std::hex << users;
        // Every signed-in user is one of these too: none may hold more.
        for (WELL_KNOWN_SID_TYPE anyone : {WinWorldSid, WinAuthenticatedUserSid, WinInteractiveSid,
                                           WinCreatorOwnerSid, WinCreatorOwnerRightsSid})
            EXPECT_EQ(0u, AllowedTo(dacl, anyone, target)) << anyone;
    }
    // The converted descriptor is allocated by the system and freed with LocalFree; a failed
    // ASSERT above returns before reaching this.
    LocalFree(descriptor);
}
