// What a path's text names (a local drive, another host, anything else),
// drive roots, and the "Job Folder" policy value: how the agent normalises
// it, what lies inside it, and whether a job could ever pass with it. The
// agent's look at a job, the installer and orsanto-check all judge by these.
#pragma once

#include <stddef.h>

// What a path's text names, judged without opening it.
enum PathForm {
    kLocalDrivePath,  // C:\..., also \\?\C:\... and \??\C:\...
    kRemotePath,      // \\host\share\..., \\?\UNC\..., \??\UNC\..., a network drive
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

// Whether two final paths lie in the same folder (not below one another);
// case does not matter.
bool AreInOneFolder(const wchar_t* finalPath, const wchar_t* otherFinalPath);

// Normalizes a folder as an administrator may write it (C:\Jobs, C:\Jobs\,
// c:/jobs, \\?\C:\Jobs) to its full path without a trailing backslash;
// false when it is not a folder on a drive or does not fit.
bool NormalizeJobFolder(const wchar_t* value, wchar_t* folder, size_t folderChars);

// Whether a final path (\\?\C:\...) lies inside folder (as normalized
// above) or a folder below it; case does not matter.
bool IsInJobFolder(const wchar_t* finalPath, const wchar_t* folder);

// Whether any job whose file lies inside the folder a "Job Folder" value
// names could pass the agent's look: the value normalizes, the folder is on
// a local drive, names no device or stream, and leaves room for a job path
// the agent can hold. When not, *reason says why, as a phrase that follows
// the value ("is on a network drive"). An empty value is no folder (the
// agent then pins none): the answer is no.
bool JobFolderCanPass(const wchar_t* value, const wchar_t** reason);

// Stricter, for a value an installer writes: one JobFolderCanPass admits,
// written as the system resolves it, so that what an administrator reads is
// the folder the agent compares with. No slashes, no \\?\ or \??\ before the
// drive, no "." or ".." component, no doubled backslash, no blanks or dots
// at the end of a name; trailing backslashes and case do not matter.
bool JobFolderIsPlain(const wchar_t* value, const wchar_t** reason);
