// Refuses jobs that cannot have come from the printer side: one look at the
// job description file, by its handle.
#include "job/job_origin.h"

#include <aclapi.h>
#include <wchar.h>

#include "core/activity_log.h"
#include "core/constants.h"
#include "core/registry.h"
#include "core/scoped.h"
#include "core/text.h"
#include "core/token_user.h"

namespace {

JobFailure Refuse(const wchar_t* logFormat, const wchar_t* jobPath, DWORD error = ERROR_ACCESS_DENIED)
{
    WriteLogLineF(logFormat, jobPath);
    return {kMsgJobInfoFailed, error, kKeepJobFiles};
}

JobFailure RefuseForm(PathForm form, const wchar_t* jobPath)
{
    return Refuse(form == kRemotePath ? kLogJobOnRemoteDriveFormat : kLogJobNotOnLocalDriveFormat, jobPath);
}

enum OwnerVerdict { kOwnerTrusted, kOwnerNotTrusted, kOwnerUnknown };

// The owner of the open file judged against this user.
OwnerVerdict JudgeOwner(HANDLE file)
{
    TokenUserInfo user;
    if (!ReadProcessUser(&user))
        return kOwnerUnknown;
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor)
        != ERROR_SUCCESS)
        return kOwnerUnknown;
    OwnerVerdict verdict = owner == nullptr                    ? kOwnerUnknown
        : IsTrustedJobOwner(owner, user.Sid()) ? kOwnerTrusted
                                               : kOwnerNotTrusted;
    LocalFree(descriptor);
    return verdict;
}

// The policy's folder rule for a final path; kNoFailure when it admits it.
JobFailure CheckJobFolder(const wchar_t* finalPath, const wchar_t* jobPath)
{
    wchar_t folder[kPathChars];
    switch (ReadJobFolderPolicy(folder, ARRAYSIZE(folder))) {
    case kNoJobFolder:
        return kNoFailure;
    case kJobFolderSet:
        return IsInJobFolder(finalPath, folder) ? kNoFailure : Refuse(kLogJobOutsideJobFolderFormat, jobPath);
    case kJobFolderUnusable:
        break;
    }
    return Refuse(kLogJobFolderUnusableFormat, jobPath);
}

// Skips the \\?\ or \??\ before a drive letter.
const wchar_t* SkipLocalPrefix(const wchar_t* path)
{
    if ((wcsncmp(path, L"\\\\?\\", 4) == 0 || wcsncmp(path, L"\\??\\", 4) == 0) && path[4] != L'\0'
        && path[5] == L':')
        return path + 4;
    return path;
}

}  // namespace

bool IsTrustedJobOwner(PSID owner, PSID user)
{
    return IsWellKnownSid(owner, WinLocalSystemSid) || IsWellKnownSid(owner, WinBuiltinAdministratorsSid)
        || (user != nullptr && EqualSid(owner, user));
}

bool NormalizeJobFolder(const wchar_t* value, wchar_t* folder, size_t folderChars)
{
    const wchar_t* path = SkipLocalPrefix(value);
    if (!IsDriveRoot(path, true) || folderChars == 0)
        return false;
    // Resolves "/", "." and ".."; a full path keeps its drive.
    DWORD chars = GetFullPathNameW(path, static_cast<DWORD>(folderChars), folder, nullptr);
    if (chars == 0 || chars >= folderChars)
        return false;
    while (chars > 2 && folder[chars - 1] == L'\\')
        folder[--chars] = L'\0';
    return true;
}

JobFolderPolicy ReadJobFolderPolicy(wchar_t* folder, size_t folderChars)
{
    folder[0] = L'\0';
    // An administrator who set a folder meant jobs to come from there only:
    // a value that cannot be read, is not a string or is too long refuses
    // every job rather than admitting all.
    ScopedRegKey key;
    LSTATUS status = key.Open(HKEY_LOCAL_MACHINE, kPolicyKeyPath, kReadAccess);
    if (status == ERROR_FILE_NOT_FOUND)
        return kNoJobFolder;
    if (status != ERROR_SUCCESS)
        return kJobFolderUnusable;
    wchar_t value[kPathChars];
    DWORD type = REG_NONE;
    status = ReadRegistryString(key.Get(), kJobFolderValue, value, ARRAYSIZE(value), &type);
    if (status == ERROR_FILE_NOT_FOUND)
        return kNoJobFolder;
    if (status != ERROR_SUCCESS || type != REG_SZ)
        return kJobFolderUnusable;
    if (IsEmptyText(value))
        return kNoJobFolder;
    return NormalizeJobFolder(value, folder, folderChars) ? kJobFolderSet : kJobFolderUnusable;
}

bool IsInJobFolder(const wchar_t* finalPath, const wchar_t* folder)
{
    const wchar_t* path = SkipLocalPrefix(finalPath);
    size_t chars = wcslen(folder);
    // "C:" stands for the whole drive: its paths go on with a backslash too.
    return chars > 0 && wcslen(path) > chars + 1 && path[chars] == L'\\'
        && CompareStringOrdinal(path, static_cast<int>(chars), folder, static_cast<int>(chars), TRUE) == CSTR_EQUAL;
}

JobFailure CheckJobOrigin(const wchar_t* valueName, const wchar_t* jobPath, JobFileLook* look)
{
    *look = JobFileLook{};
    // Judged by its text first: a pipe, a device or a share is never opened.
    PathForm form = ClassifyPathText(jobPath);
    if (form != kLocalDrivePath)
        return RefuseForm(form, jobPath);

    ScopedHandle file;
    HANDLE handle = nullptr;
    DWORD error = OpenWithoutFollowing(jobPath, FILE_READ_ATTRIBUTES | READ_CONTROL, &handle);
    file.Reset(handle);
    FileFacts facts;
    if (error == 0)
        error = ReadFileFacts(file.Get(), &facts);
    if (error != 0)
        return Refuse(kLogJobFileNotOpenedFormat, jobPath, error);
    switch (JudgeFileKind(facts.attributes, facts.fileType)) {
    case kFileIsLink:
        return Refuse(kLogJobFileIsLinkFormat, jobPath);
    case kFileAsExpected:
        break;
    default:
        return Refuse(kLogJobFileNotRegularFormat, jobPath);
    }
    // Where the file really is, whatever folders on the way lead elsewhere.
    form = ClassifyFinalPath(facts.finalPath);
    if (form != kLocalDrivePath)
        return RefuseForm(form, jobPath);
    JobFailure refused = CheckJobFolder(facts.finalPath, jobPath);
    if (IsFailure(refused))
        return refused;
    if (wcscmp(valueName, kSharedJobValue) != 0) {
        switch (JudgeOwner(file.Get())) {
        case kOwnerTrusted:
            break;
        case kOwnerNotTrusted:
            return Refuse(kLogJobOwnerNotTrustedFormat, jobPath);
        case kOwnerUnknown:
            return Refuse(kLogJobOwnerUnknownFormat, jobPath);
        }
    }
    look->seen = true;
    look->volumeSerial = facts.volumeSerial;
    look->fileIndex = facts.fileIndex;
    CopyText(look->finalPath, ARRAYSIZE(look->finalPath), facts.finalPath);
    return kNoFailure;
}
