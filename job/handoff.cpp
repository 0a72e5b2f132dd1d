// The hand-off: HKLM\Software\Orsanto holds the job description file's path
// in a value named for the job; the first job thread to read it deletes it.
#include "job/handoff.h"

#include "core/activity_log.h"
#include "core/open_security.h"
#include "core/registry.h"
#include "core/scoped.h"
#include "core/settings.h"
#include "core/text.h"
#include "job/job_constants.h"
#include "job/job_origin.h"

namespace {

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

// The hand-off mutex, opened at the first take and kept, as the log's is:
// opened and closed for each take it cost two more round trips to the
// system per job. One that cannot be had is tried again at the next take.
SRWLOCK g_handOffMutexLock = SRWLOCK_INIT;
HANDLE g_handOffMutex = nullptr;

// Waits for this agent's turn at the hand-off values; returns the mutex when
// this thread now holds it and must release it, else null. Any account can
// hold the mutex, so the wait is bounded: past it the job is taken without
// the turn, and the delete's own result still keeps two agents from both
// going on with one value.
HANDLE TakeHandOffTurn()
{
    HANDLE handle = nullptr;
    {
        ScopedSrwLock lock(&g_handOffMutexLock);
        if (g_handOffMutex == nullptr)
            g_handOffMutex = OpenSharedMutex(kHandOffMutexName, kLocalHandOffMutexName);
        handle = g_handOffMutex;
    }
    if (handle == nullptr)
        return nullptr;
    DWORD result = WaitForSingleObject(handle, kHandOffTurnTimeout);
    if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED)
        return handle;
    WriteLogLine(kLogHandOffTurnMissed);
    return nullptr;
}

// A job this agent does not take. For a shared job whose value is gone,
// that is how the signal ends for every agent but one: logged, not reported.
JobFailure NotTaken(JobKind kind, LSTATUS status)
{
    bool takenElsewhere = kind == kSharedJob && status == ERROR_FILE_NOT_FOUND;
    return {kMsgJobInfoFailed, static_cast<DWORD>(status), kKeepJobFiles, takenElsewhere};
}

// Reads the job's hand-off value (or "SYSTEM") into valuePath and deletes
// it; *valueName is the value taken. The caller holds the turn.
JobFailure ReadAndDeleteValue(JobKind kind, const wchar_t** valueName, wchar_t* valuePath)
{
    // One open for the read and the delete: a second open and close of the
    // key cost two more round trips to the system per job. Where it fails
    // (an account that may read the key but not set its values), the key is
    // opened for each step as before, with the same errors.
    ScopedRegKey key;
    LSTATUS status = key.Open(HKEY_LOCAL_MACHINE, kMainKeyPath, kReadAccess | kSetValueAccess);
    bool openForDelete = status == ERROR_SUCCESS;
    if (!openForDelete)
        status = key.Open(HKEY_LOCAL_MACHINE, kMainKeyPath, kReadAccess);
    if (status != ERROR_SUCCESS)
        return {kMsgRegistryKeyFailed, static_cast<DWORD>(status), kKeepJobFiles};
    if (ReadJobPath(key.Get(), *valueName, valuePath) != ERROR_SUCCESS) {
        *valueName = kSystemJobValue;
        status = ReadJobPath(key.Get(), *valueName, valuePath);
    }
    if (status != ERROR_SUCCESS) {
        if (kind == kSharedJob && status == ERROR_FILE_NOT_FOUND)
            WriteLogLine(kLogSharedJobMissing);
        return NotTaken(kind, status);
    }

    // Only the agent whose delete removed the value goes on with it: any
    // other may have read it too, and a value that stays would be taken
    // again at the next signal.
    if (!openForDelete)
        status = key.Open(HKEY_LOCAL_MACHINE, kMainKeyPath, kSetValueAccess);
    if (status == ERROR_SUCCESS)
        status = RegDeleteValueW(key.Get(), *valueName);
    if (status == ERROR_FILE_NOT_FOUND) {
        WriteLogLineF(kLogHandOffValueLostFormat, *valueName);
        return NotTaken(kind, status);
    }
    if (status != ERROR_SUCCESS) {
        WriteLogLineF(kLogHandOffValueNotDeletedFormat, *valueName, static_cast<unsigned long>(status));
        return NotTaken(kind, status);
    }
    return kNoFailure;
}

}  // namespace

JobFailure TakeOverJob(JobKind kind, const wchar_t* userName, wchar_t* jobPath, JobFileLook* look)
{
    jobPath[0] = L'\0';
    *look = JobFileLook{};
    const wchar_t* valueName = HandOffValueName(kind, g_settings.legacyNaming, userName);
    wchar_t valuePath[kPathChars];
    {
        ScopedMutexOwnership turn(TakeHandOffTurn());
        JobFailure failure = ReadAndDeleteValue(kind, &valueName, valuePath);
        if (IsFailure(failure))
            return failure;
    }
    JobFailure refused = CheckJobOrigin(valueName, valuePath, look);
    if (IsFailure(refused))
        return refused;
    CopyText(jobPath, kPathChars, look->jobPath);

    if (g_settings.logEnabled != 0) {
        int jobId = static_cast<int>(GetPrivateProfileIntW(kDocumentSection, kJobIdKey, 0, jobPath));
        WriteLogLineF(kLogJobInfoFormat, jobId);
    }
    return kNoFailure;
}
