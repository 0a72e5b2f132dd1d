// The building blocks of the look at a job (an open that follows no link,
// what a handle says, the kind of file) and the deletions the failure paths
// call for, made through the handle that was checked.
#include "job/job_file.h"
#include "job/job_constants.h"

#include "core/activity_log.h"
#include "core/scoped.h"

namespace {

bool SameText(const wchar_t* a, int aChars, const wchar_t* b, int bChars)
{
    return CompareStringOrdinal(a, aChars, b, bChars, TRUE) == CSTR_EQUAL;
}

void LogNotDeleted(FileVerdict verdict, const wchar_t* path)
{
    const wchar_t* format = nullptr;
    switch (verdict) {
    case kFileAsExpected:
        return;
    case kFileIsLink:
        format = kLogNotDeletedLinkFormat;
        break;
    case kFileNotRegular:
        format = kLogNotDeletedNotRegularFormat;
        break;
    case kFileNotTheOneSeen:
        format = kLogNotDeletedNotTheOneSeenFormat;
        break;
    case kFileWithoutSection:
        format = kLogNotDeletedNoSectionFormat;
        break;
    case kFileWithoutEmfHeader:
        format = kLogNotDeletedNoEmfHeaderFormat;
        break;
    case kFileOutsideJobFolder:
        format = kLogEmfNotInJobFolderFormat;
        break;
    }
    WriteLogLineF(format, path);
}

// Opens path and judges it: a regular file that is not a link. A file that
// is already gone is not logged; another failure to open is.
bool OpenRegularFile(const wchar_t* path, DWORD access, const wchar_t* logPath, ScopedHandle* file,
                     FileFacts* facts)
{
    HANDLE handle = nullptr;
    DWORD error = OpenWithoutFollowing(path, access | FILE_READ_ATTRIBUTES, &handle);
    file->Reset(handle);
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        return false;
    if (error == 0)
        error = ReadFileFacts(file->Get(), facts);
    if (error != 0) {
        WriteLogLineF(kLogNotDeletedCannotOpenFormat, logPath);
        return false;
    }
    FileVerdict verdict = JudgeFileKind(facts->attributes, facts->fileType);
    LogNotDeleted(verdict, logPath);
    return verdict == kFileAsExpected;
}

// Opens the job description file the look saw and checks it is still that
// file, with its sections.
bool OpenCheckedJobFile(const JobFileLook& look, DWORD access, const wchar_t* jobPath, ScopedHandle* file)
{
    if (!look.seen) {
        WriteLogLineF(kLogNotDeletedNotLookedAtFormat, jobPath);
        return false;
    }
    FileFacts facts;
    if (!OpenRegularFile(look.finalPath, access | FILE_READ_DATA, jobPath, file, &facts))
        return false;
    FileVerdict verdict = kFileAsExpected;
    if (facts.volumeSerial != look.volumeSerial || facts.fileIndex != look.fileIndex
        || !SameText(facts.finalPath, -1, look.finalPath, -1))
        verdict = kFileNotTheOneSeen;
    else if (!HasJobSection(file->Get()))
        verdict = kFileWithoutSection;
    LogNotDeleted(verdict, jobPath);
    return verdict == kFileAsExpected;
}

void DeleteThroughHandle(HANDLE file, const wchar_t* logPath)
{
    FILE_DISPOSITION_INFO disposition = {TRUE};
    if (!SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof(disposition)))
        WriteLogLineF(kLogNotDeletedFailedFormat, logPath);
}

}  // namespace

FileVerdict JudgeFileKind(DWORD attributes, DWORD fileType)
{
    if (fileType != FILE_TYPE_DISK)
        return kFileNotRegular;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return kFileIsLink;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return kFileNotRegular;
    return kFileAsExpected;
}

DWORD OpenWithoutFollowing(const wchar_t* path, DWORD access, HANDLE* handle)
{
    *handle = CreateFileW(path, access | SYNCHRONIZE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,  // others keep using it
                          nullptr, OPEN_EXISTING,
                          // the link itself, not its target; a pipe server may not act as this user
                          FILE_FLAG_OPEN_REPARSE_POINT | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                          nullptr);
    if (*handle != INVALID_HANDLE_VALUE)
        return 0;
    *handle = nullptr;
    DWORD error = GetLastError();
    return error != 0 ? error : ERROR_OPEN_FAILED;
}

DWORD ReadFileFacts(HANDLE file, FileFacts* facts)
{
    *facts = FileFacts{};
    facts->fileType = GetFileType(file);
    if (facts->fileType != FILE_TYPE_DISK)
        return 0;  // judged by its type alone
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file, &information))
        return GetLastError();
    facts->attributes = information.dwFileAttributes;
    facts->volumeSerial = information.dwVolumeSerialNumber;
    facts->fileIndex = (static_cast<ULONGLONG>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    DWORD chars = GetFinalPathNameByHandleW(file, facts->finalPath, kFinalPathChars,
                                            FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (chars == 0)
        return GetLastError();
    if (chars >= kFinalPathChars) {
        facts->finalPath[0] = L'\0';
        return ERROR_FILENAME_EXCED_RANGE;
    }
    return 0;
}

bool IsCheckedJobFile(const JobFileLook& look, const wchar_t* jobPath)
{
    ScopedHandle file;
    return OpenCheckedJobFile(look, 0, jobPath, &file);
}

void DeleteCheckedJobFile(const JobFileLook& look, const wchar_t* jobPath)
{
    ScopedHandle file;
    if (OpenCheckedJobFile(look, DELETE, jobPath, &file))
        DeleteThroughHandle(file.Get(), jobPath);
}

void DeleteCheckedEmfFile(const JobFileLook& look, const wchar_t* emfPath)
{
    // Never opened unless it names a file on a local drive.
    if (ClassifyPathText(emfPath) != kLocalDrivePath) {
        LogNotDeleted(kFileOutsideJobFolder, emfPath);
        return;
    }
    ScopedHandle file;
    FileFacts facts;
    if (!OpenRegularFile(emfPath, DELETE | FILE_READ_DATA, emfPath, &file, &facts))
        return;
    FileVerdict verdict = kFileAsExpected;
    if (!AreInOneFolder(facts.finalPath, look.finalPath))
        verdict = kFileOutsideJobFolder;
    else if (!BeginsWithEmfHeader(file.Get()))
        verdict = kFileWithoutEmfHeader;
    LogNotDeleted(verdict, emfPath);
    if (verdict == kFileAsExpected)
        DeleteThroughHandle(file.Get(), emfPath);
}
