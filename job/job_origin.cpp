// Refuses jobs that cannot have come from the printer side: one look at the
// job description file, by its handle.
#include "job/job_origin.h"
#include "job/job_constants.h"

#include <aclapi.h>
#include <wchar.h>

#include "core/activity_log.h"
#include "core/constants.h"
#include "core/registry.h"
#include "core/scoped.h"
#include "core/text.h"
#include "core/token_user.h"
#include "job/page_list.h"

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
        : IsTrustedAccount(owner, user.Sid()) ? kOwnerTrusted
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

// The pages are opened by the client and the auxiliary programs, so a page
// on another host would send this user's network credentials there: every
// entry must name a file on a local drive, in a list of bounded length.
JobFailure CheckPageList(const wchar_t* jobPath, DriveMemo* drive)
{
    PageList list;
    if (!ReadPageList(jobPath, &list))
        return Refuse(kLogJobPageListUnreadableFormat, jobPath, ERROR_NOT_ENOUGH_MEMORY);
    if (list.overLimit) {
        WriteLogLineF(kLogJobPageListTooLongFormat, kMaxJobPages, jobPath);
        return {kMsgJobInfoFailed, ERROR_ACCESS_DENIED, kKeepJobFiles};
    }
    for (int n = 0; n < list.count; ++n) {
        const wchar_t* page = PageAt(list, n);
        if (page != nullptr && ClassifyPathText(page, drive) != kLocalDrivePath)
            return Refuse(kLogJobPageNotLocalFormat, page);
    }
    return kNoFailure;
}

}  // namespace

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

JobFailure CheckJobOrigin(const wchar_t* valueName, const wchar_t* valuePath, JobFileLook* look)
{
    *look = JobFileLook{};
    // Judged by its text first: a pipe, a device or a share is never opened.
    // Most jobs name one drive throughout: its type is asked once.
    DriveMemo drive = {};
    PathForm form = ClassifyPathText(valuePath, &drive);
    if (form != kLocalDrivePath)
        return RefuseForm(form, valuePath);

    ScopedHandle file;
    HANDLE handle = nullptr;
    DWORD error = OpenWithoutFollowing(valuePath, FILE_READ_ATTRIBUTES | READ_CONTROL, &handle);
    file.Reset(handle);
    FileFacts facts;
    if (error == 0)
        error = ReadFileFacts(file.Get(), &facts);
    if (error != 0)
        return Refuse(kLogJobFileNotOpenedFormat, valuePath, error);
    switch (JudgeFileKind(facts.attributes, facts.fileType)) {
    case kFileIsLink:
        return Refuse(kLogJobFileIsLinkFormat, valuePath);
    case kFileAsExpected:
        break;
    default:
        return Refuse(kLogJobFileNotRegularFormat, valuePath);
    }
    // Where the file really is, whatever folders on the way lead elsewhere.
    form = ClassifyFinalPath(facts.finalPath, &drive);
    if (form != kLocalDrivePath)
        return RefuseForm(form, valuePath);
    JobFailure refused = CheckJobFolder(facts.finalPath, valuePath);
    if (IsFailure(refused))
        return refused;
    if (wcscmp(valueName, kSharedJobValue) != 0) {
        switch (JudgeOwner(file.Get())) {
        case kOwnerTrusted:
            break;
        case kOwnerNotTrusted:
            return Refuse(kLogJobOwnerNotTrustedFormat, valuePath);
        case kOwnerUnknown:
            return Refuse(kLogJobOwnerUnknownFormat, valuePath);
        }
    }
    // From here on the job is named by where the look found it: a link on
    // the value's path may lead elsewhere by the time the next step opens it.
    wchar_t jobPath[kPathChars];
    if (!DriveFormOfFinalPath(facts.finalPath, jobPath, ARRAYSIZE(jobPath)))
        return Refuse(kLogJobFinalPathTooLongFormat, valuePath, ERROR_FILENAME_EXCED_RANGE);
    if (wcscmp(jobPath, valuePath) != 0)
        WriteLogLineF(kLogJobFinalPathFormat, valuePath, jobPath);
    refused = CheckPageList(jobPath, &drive);
    if (IsFailure(refused))
        return refused;
    look->seen = true;
    look->volumeSerial = facts.volumeSerial;
    look->fileIndex = facts.fileIndex;
    CopyText(look->finalPath, ARRAYSIZE(look->finalPath), facts.finalPath);
    CopyText(look->jobPath, ARRAYSIZE(look->jobPath), jobPath);
    return kNoFailure;
}
