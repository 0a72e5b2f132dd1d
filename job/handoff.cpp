// The hand-off: HKLM\Software\Orsanto holds the job description file's path
// in a value named for the job; the first job thread to read it deletes it.
#include "job/handoff.h"

#include "core/activity_log.h"
#include "core/registry.h"
#include "core/scoped.h"
#include "core/settings.h"
#include "job/job_origin.h"

const wchar_t* HandOffValueName(bool legacyNaming, JobKind kind, const wchar_t* userName)
{
    if (legacyNaming)
        return kLegacyJobValue;
    return kind == kPersonalJob ? userName : kSharedJobValue;
}

namespace {

void DeleteHandOffValue(const wchar_t* valueName)
{
    ScopedRegKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, kMainKeyPath, kSetValueAccess) == ERROR_SUCCESS)
        RegDeleteValueW(key.Get(), valueName);
}

// An empty value names no job: it counts as unreadable. So does a value
// that is not a string: its bytes read as text would name some other file,
// which the failure paths would then delete.
LSTATUS ReadJobPath(HKEY key, const wchar_t* valueName, wchar_t* jobPath)
{
    DWORD type = REG_NONE;
    LSTATUS status = ReadRegistryString(key, valueName, jobPath, kPathChars, &type);
    if (status == ERROR_SUCCESS && ((type != REG_SZ && type != REG_EXPAND_SZ) || jobPath[0] == L'\0'))
        status = ERROR_INVALID_DATA;
    if (status != ERROR_SUCCESS)
        jobPath[0] = L'\0';
    return status;
}

}  // namespace

JobFailure TakeOverJob(JobKind kind, const wchar_t* userName, wchar_t* jobPath, JobFileLook* look)
{
    jobPath[0] = L'\0';
    *look = JobFileLook{};
    const wchar_t* valueName = HandOffValueName(g_settings.legacyNaming, kind, userName);
    {
        ScopedRegKey key;
        LSTATUS status = key.Open(HKEY_LOCAL_MACHINE, kMainKeyPath, kReadAccess);
        if (status != ERROR_SUCCESS)
            return {kMsgRegistryKeyFailed, static_cast<DWORD>(status), kKeepJobFiles};
        if (ReadJobPath(key.Get(), valueName, jobPath) != ERROR_SUCCESS) {
            valueName = kSystemJobValue;
            status = ReadJobPath(key.Get(), valueName, jobPath);
        }
        if (status != ERROR_SUCCESS)
            return {kMsgJobInfoFailed, static_cast<DWORD>(status), kKeepJobFiles};
    }
    DeleteHandOffValue(valueName);
    JobFailure refused = CheckJobOrigin(valueName, jobPath, look);
    if (IsFailure(refused))
        return refused;

    if (g_settings.logEnabled != 0) {
        int jobId = static_cast<int>(GetPrivateProfileIntW(kDocumentSection, kJobIdKey, 0, jobPath));
        WriteLogLineF(kLogJobInfoFormat, jobId);
    }
    return kNoFailure;
}
