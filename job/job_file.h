// The job description file and its EMF files as the agent checks them: by
// the text of a path before anything is opened (core/path_rules.h), then by
// an open handle that does not follow links, and by what the file holds
// (job/job_file_content.h). Every decision works on what a handle says, so a
// path swapped for a link or another file between two steps is never acted on.
#pragma once

#include <windows.h>

#include "core/constants.h"
#include "core/path_rules.h"    // every check here starts from a path's form
#include "job/job_file_content.h"  // and ends with what the file holds

// A final path can be longer than the path it was opened by (short names
// expanded, junctions resolved); a longer one is not judged.
constexpr size_t kFinalPathChars = 1024;

// What one handle says about its file.
struct FileFacts {
    DWORD attributes;
    DWORD fileType;  // GetFileType
    DWORD volumeSerial;
    ULONGLONG fileIndex;
    wchar_t finalPath[kFinalPathChars];
};

// Why a file is or is not what it claims to be.
enum FileVerdict {
    kFileAsExpected,
    kFileIsLink,           // a reparse point: symbolic link, junction, ...
    kFileNotRegular,       // a directory or a device
    kFileNotTheOneSeen,    // another file than the one the job was taken with
    kFileWithoutSection,   // a job description file without "Document" or "EMF"
    kFileWithoutEmfHeader,
    kFileOutsideJobFolder,
};

// A regular disk file, not a reparse point.
FileVerdict JudgeFileKind(DWORD attributes, DWORD fileType);

// What the look at the job description file saw when the job was taken;
// the job thread keeps it for the clean-up. Nothing is deleted unless seen.
struct JobFileLook {
    bool seen;
    DWORD volumeSerial;
    ULONGLONG fileIndex;
    wchar_t finalPath[kFinalPathChars];
    // The final path in its drive form (C:\...): every step after the look
    // opens and hands on this, never the hand-off value's path again.
    wchar_t jobPath[kPathChars];
};

// Opens path without following a reparse point at its end, sharing read,
// write and delete, as a pipe client at most for identification. Returns
// the open's error (0 on success).
DWORD OpenWithoutFollowing(const wchar_t* path, DWORD access, HANDLE* handle);

// Reads the facts of an open file; the error, or 0.
DWORD ReadFileFacts(HANDLE file, FileFacts* facts);

// Deletes the job description file the look saw, when it still is that file
// (same final path and file identifier), a regular file and not a link, and
// has a "Document" or "EMF" section; otherwise keeps it and logs why.
// jobPath names it in the log.
void DeleteCheckedJobFile(const JobFileLook& look, const wchar_t* jobPath);

// Whether the job description file is still the one the look saw and has its
// sections: the EMF list it holds is trusted only then. Logs why not.
bool IsCheckedJobFile(const JobFileLook& look, const wchar_t* jobPath);

// Deletes an EMF file the job lists, when it is a regular file, not a link,
// begins with an EMF header and lies in the folder of the job description
// file the look saw; otherwise keeps it and logs why.
void DeleteCheckedEmfFile(const JobFileLook& look, const wchar_t* emfPath);
