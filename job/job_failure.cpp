// Reports a job's failure and deletes what it calls for.
#include "job/job_failure.h"
#include "job/job_constants.h"

#include "core/activity_log.h"
#include "core/constants.h"
#include "core/messages.h"
#include "core/text.h"
#include "job/page_list.h"

namespace {

struct FailureText {
    UINT message;
    const wchar_t* text;
    bool systemError;  // reported with the system's text for errorCode
};

const FailureText kFailureTexts[] = {
    {kMsgNotConfigured, kTextNotConfigured, false},
    {kMsgFileMissing, kTextFileMissing, false},
    {kMsgDispatcherFailed, kTextDispatcherFailed, false},
    {kMsgJobInfoFailed, kTextJobInfoFailed, true},
    {kMsgRegistryKeyFailed, kTextRegistryKeyFailed, true},
    {kMsgTargetInaccessible, kTextTargetInaccessible, false},
    {kMsgClipboardSetFailed, kTextClipboardSetFailed, false},
    {kMsgClipboardOpenFailed, kTextClipboardOpenFailed, false},
    {kMsgConverterMissing, kTextConverterMissing, false},
};

void Report(const JobFailure& failure)
{
    for (const FailureText& entry : kFailureTexts) {
        if (entry.message != failure.message)
            continue;
        if (entry.systemError)
            ReportError(entry.text, entry.message, failure.errorCode);
        else
            ReportMessage(entry.text, entry.message);
        return;
    }
}

// The full folder of path (".." and "/" resolved), ending in a backslash;
// false when path names no file or does not fit.
bool FullFolderOf(const wchar_t* path, wchar_t* folder, size_t folderChars)
{
    wchar_t full[kPathChars];
    wchar_t* fileName = nullptr;
    DWORD chars = GetFullPathNameW(path, ARRAYSIZE(full), full, &fileName);
    if (chars == 0 || chars >= ARRAYSIZE(full) || fileName == nullptr || *fileName == L'\0')
        return false;
    *fileName = L'\0';
    return CopyText(folder, folderChars, full);
}

// The printer side writes the EMF files beside the job description file; an
// entry elsewhere could name any file this user may delete.
bool IsInFolder(const wchar_t* path, const wchar_t* folder)
{
    wchar_t pathFolder[kPathChars];
    return FullFolderOf(path, pathFolder, ARRAYSIZE(pathFolder))
        && CompareStringOrdinal(pathFolder, -1, folder, -1, TRUE) == CSTR_EQUAL;
}

// Deletes the EMF files the job description file lists in its own folder.
// Its list is trusted only while it is the job description file taken: false
// (logged) when it is not, or is gone. The auxiliary programs may have
// added entries since the look: each is judged again, and an entry that is
// not a local drive path is never opened.
bool DeleteEmfFiles(const wchar_t* jobPath, const JobFileLook& look)
{
    if (!IsCheckedJobFile(look, jobPath))
        return false;
    wchar_t jobFolder[kPathChars];
    PageList list;
    if (!FullFolderOf(jobPath, jobFolder, ARRAYSIZE(jobFolder)) || !ReadPageList(jobPath, &list))
        return true;
    for (int n = 0; n < list.count; ++n) {
        const wchar_t* emfPath = PageAt(list, n);
        if (emfPath == nullptr)
            continue;
        // An entry too long for a path would be cut into some other file's.
        if (wcslen(emfPath) >= kPathChars)
            continue;
        // DeleteCheckedEmfFile opens nothing that is not a local drive path.
        if (IsInFolder(emfPath, jobFolder))
            DeleteCheckedEmfFile(look, emfPath);
        else
            WriteLogLineF(kLogEmfNotInJobFolderFormat, emfPath);
    }
    return true;
}

}  // namespace

void ReportJobFailure(const JobFailure& failure, const wchar_t* jobPath, const JobFileLook& look)
{
    if (!failure.logOnly)
        Report(failure);
    if (failure.cleanUp == kKeepJobFiles)
        return;
    if (failure.cleanUp == kDeleteJobAndEmfFiles && !DeleteEmfFiles(jobPath, look))
        return;
    DeleteCheckedJobFile(look, jobPath);
}
