// Refuses jobs that cannot have come from the printer side.
#include "job/job_origin.h"

#include <aclapi.h>
#include <wchar.h>

#include "core/activity_log.h"
#include "core/constants.h"
#include "core/scoped.h"
#include "core/token_user.h"

namespace {

bool StartsWith(const wchar_t* text, const wchar_t* prefix)
{
    return wcsncmp(text, prefix, wcslen(prefix)) == 0;
}

bool IsSlash(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

bool IsDriveLetterPath(const wchar_t* path)
{
    return iswalpha(path[0]) && path[1] == L':';
}

JobFailure Refuse(const wchar_t* logFormat, const wchar_t* jobPath)
{
    WriteLogLineF(logFormat, jobPath);
    return {kMsgJobInfoFailed, ERROR_ACCESS_DENIED, kKeepJobFiles};
}

enum OwnerVerdict { kOwnerTrusted, kOwnerNotTrusted, kOwnerUnknown };

// The file's owner judged against this user; unknown when the file or its
// owner cannot be read (the printer side always writes the file first).
OwnerVerdict JudgeOwner(const wchar_t* jobPath)
{
    TokenUserInfo user;
    if (!ReadProcessUser(&user))
        return kOwnerUnknown;
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(jobPath, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                              &descriptor)
        != ERROR_SUCCESS)
        return kOwnerUnknown;
    OwnerVerdict verdict = owner == nullptr ? kOwnerUnknown
        : IsTrustedJobOwner(owner, user.Sid()) ? kOwnerTrusted
                                                                                   : kOwnerNotTrusted;
    LocalFree(descriptor);
    return verdict;
}

}  // namespace

bool IsRemotePath(const wchar_t* path)
{
    // \\?\C:\... and \\.\C:\... name a local drive the long way.
    if (StartsWith(path, L"\\\\?\\") || StartsWith(path, L"\\\\.\\")) {
        const wchar_t* rest = path + 4;
        if (!IsDriveLetterPath(rest))
            return true;  // \\?\UNC\host\..., volume GUIDs, devices
        path = rest;
    }
    if (IsSlash(path[0]) && IsSlash(path[1]))
        return true;
    if (!IsDriveLetterPath(path))
        return false;  // relative: resolved on the current drive, which is local
    wchar_t root[] = {path[0], L':', L'\\', L'\0'};
    return GetDriveTypeW(root) == DRIVE_REMOTE;
}

bool IsTrustedJobOwner(PSID owner, PSID user)
{
    return IsWellKnownSid(owner, WinLocalSystemSid) || IsWellKnownSid(owner, WinBuiltinAdministratorsSid)
        || (user != nullptr && EqualSid(owner, user));
}

JobFailure CheckJobOrigin(const wchar_t* valueName, const wchar_t* jobPath)
{
    if (IsRemotePath(jobPath))
        return Refuse(kLogJobOnRemoteDriveFormat, jobPath);
    if (wcscmp(valueName, kSharedJobValue) == 0)
        return kNoFailure;
    switch (JudgeOwner(jobPath)) {
    case kOwnerTrusted:
        return kNoFailure;
    case kOwnerNotTrusted:
        return Refuse(kLogJobOwnerNotTrustedFormat, jobPath);
    case kOwnerUnknown:
        break;
    }
    return Refuse(kLogJobOwnerUnknownFormat, jobPath);
}
