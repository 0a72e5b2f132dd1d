// The job description file and its EMF files as the agent checks them: by
// the text of a path before anything is opened, then by an open handle that
// does not follow links. Every decision works on what a handle says, so a
// path swapped for a link or another file between two steps is never acted on.
#pragma once

#include <windows.h>

#include "core/constants.h"

// A final path can be longer than the path it was opened by (short names
// expanded, junctions resolved); a longer one is not judged.
constexpr size_t kFinalPathChars = 1024;

// What a path's text names, judged without opening it.
enum PathForm {
    kLocalDrivePath,  // C:\..., also \\?\C:\... and \??\C:\...
    kRemotePath,      // \\host\share\..., \\?\UNC\..., \??\UNC\...
    kNotADrivePath,   // relative, device, pipe, volume or other NT form
};

// A drive's type as one look at a job found it: asking the system is a
// round trip (under Wine, to another process), and a drive does not turn
// remote between the checks of one job. Start with letter 0 (none known).
struct DriveMemo {
    wchar_t letter;
    PathForm form;
};

// With a memo, a drive letter it knows is not asked again, and one it does
// not know is asked and kept.
PathForm ClassifyPathText(const wchar_t* path, DriveMemo* memo = nullptr);

// Begins with "C:\" (or "C:/" where Win32 turns slashes into backslashes).
bool IsDriveRoot(const wchar_t* path, bool slashAllowed);

// A final path as GetFinalPathNameByHandleW gives it (\\?\C:\... or
// \\?\UNC\...); a drive the system reports as remote counts as remote.
PathForm ClassifyFinalPath(const wchar_t* finalPath, DriveMemo* memo = nullptr);

// The drive form (C:\...) of a final path of a drive (\\?\C:\...) that
// ClassifyFinalPath has found local; false when it is of another form or
// does not fit pathChars.
bool DriveFormOfFinalPath(const wchar_t* finalPath, wchar_t* path, size_t pathChars);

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

// Whether the bytes of a file's beginning hold a section header "[Document]"
// or "[EMF]" (in any case, as the profile functions read it) on a line of its
// own; UTF-16 with a byte-order mark or 8-bit text. Scans at most
// kSectionScanBytes of an open file.
constexpr DWORD kSectionScanBytes = 1024 * 1024;
bool HasJobSection(HANDLE file);

// An EMF file begins with its header record: type 1, signature " EMF" at
// byte 40.
constexpr size_t kEmfHeaderBytes = 44;
bool IsEmfHeader(const BYTE* bytes, size_t count);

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
