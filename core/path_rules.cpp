// The path rules: the forms of a path's text, drive roots, and the job
// folder's normalisation, containment and soundness.
#include "core/path_rules.h"

#include <windows.h>

#include <wchar.h>

#include "core/constants.h"
#include "core/text.h"

namespace {

bool StartsWith(const wchar_t* text, const wchar_t* prefix)
{
    return wcsncmp(text, prefix, wcslen(prefix)) == 0;
}

bool StartsWithNoCase(const wchar_t* text, const wchar_t* prefix)
{
    return _wcsnicmp(text, prefix, wcslen(prefix)) == 0;
}

bool IsSlash(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

bool IsAsciiLetter(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// The names Win32 maps to devices in any folder, whatever their extension.
bool IsDeviceName(const wchar_t* name, size_t chars)
{
    static const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    size_t base = 0;
    while (base < chars && name[base] != L'.')
        ++base;
    while (base > 0 && name[base - 1] == L' ')
        --base;
    for (const wchar_t* device : kDevices) {
        if (base == wcslen(device) && _wcsnicmp(name, device, base) == 0)
            return true;
    }
    // COM0 to COM9 and LPT0 to LPT9, and the superscript digits ¹ ² ³.
    bool numbered = base == 4 && (_wcsnicmp(name, L"COM", 3) == 0 || _wcsnicmp(name, L"LPT", 3) == 0);
    wchar_t digit = numbered ? name[3] : L'\0';
    return numbered && ((digit >= L'0' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' || digit == L'\u00B3');
}

// The components after the drive root: no device names, no streams (a colon)
// and, where the system does not resolve them (\\?\ and \??\), no "." or "..".
bool AreFileComponents(const wchar_t* rest, bool dotsResolved)
{
    while (*rest != L'\0') {
        size_t chars = 0;
        while (rest[chars] != L'\0' && !IsSlash(rest[chars]))
            ++chars;
        if (wmemchr(rest, L':', chars) != nullptr || IsDeviceName(rest, chars))
            return false;
        bool dots = (chars == 1 && rest[0] == L'.') || (chars == 2 && rest[0] == L'.' && rest[1] == L'.');
        if (dots && !dotsResolved)
            return false;
        rest += chars;
        while (IsSlash(*rest))
            ++rest;
    }
    return true;
}

PathForm DriveForm(wchar_t letter, DriveMemo* memo)
{
    letter = static_cast<wchar_t>(letter & ~0x20);  // ASCII upper case
    if (memo != nullptr && memo->letter == letter)
        return memo->form;
    wchar_t root[] = {letter, L':', L'\\', L'\0'};
    PathForm form = GetDriveTypeW(root) == DRIVE_REMOTE ? kRemotePath : kLocalDrivePath;
    if (memo != nullptr)
        *memo = DriveMemo{letter, form};
    return form;
}

// The folder part of a path: its length up to its last backslash.
size_t FolderChars(const wchar_t* path)
{
    const wchar_t* slash = wcsrchr(path, L'\\');
    return slash != nullptr ? static_cast<size_t>(slash - path) : 0;
}

// Skips the \\?\ or \??\ before a drive letter.
const wchar_t* SkipLocalPrefix(const wchar_t* path)
{
    if ((StartsWith(path, L"\\\\?\\") || StartsWith(path, L"\\??\\")) && path[4] != L'\0' && path[5] == L':')
        return path + 4;
    return path;
}

bool SameFolderText(const wchar_t* a, const wchar_t* b, size_t chars)
{
    return CompareStringOrdinal(a, static_cast<int>(chars), b, static_cast<int>(chars), TRUE) == CSTR_EQUAL;
}

// The reasons a "Job Folder" value is refused, each to follow the value.
// The agent holds paths of kPathChars characters, terminator included.
static_assert(kPathChars == 260, "the reason below says how long a job path may be");
constexpr wchar_t kReasonEmpty[] = L"is empty: it names no folder";
constexpr wchar_t kReasonTooLong[] =
    L"is too long: the path of a job file in it would not fit the agent's 259 characters";
constexpr wchar_t kReasonOtherHost[] = L"names a folder on another host: the agent refuses jobs from other hosts";
constexpr wchar_t kReasonNetworkDrive[] = L"is on a network drive: the agent refuses jobs from other hosts";
constexpr wchar_t kReasonNotFullPath[] = L"is not a full path on a drive (such as D:\\Print jobs)";
constexpr wchar_t kReasonDevice[] = L"names a device or a stream, not a folder";
constexpr wchar_t kReasonNtForm[] = L"is written as an NT path (\\\\?\\ or \\??\\): write it as D:\\Print jobs";
constexpr wchar_t kReasonSlashes[] = L"is written with slashes: write it with backslashes (D:\\Print jobs)";
constexpr wchar_t kReasonNotResolved[] =
    L"is not written as the system resolves it: no \".\" or \"..\", no doubled backslash, no blank or dot at "
    L"the end of a name";

bool Refuse(const wchar_t* why, const wchar_t** reason)
{
    *reason = why;
    return false;
}

// Its length without backslashes at the end, the root's own kept.
size_t WithoutTrailingBackslashes(const wchar_t* path)
{
    size_t chars = wcslen(path);
    while (chars > 3 && path[chars - 1] == L'\\')
        --chars;
    return chars;
}

}  // namespace

bool IsDriveRoot(const wchar_t* path, bool slashAllowed)
{
    return IsAsciiLetter(path[0]) && path[1] == L':' && (path[2] == L'\\' || (slashAllowed && path[2] == L'/'));
}

PathForm ClassifyPathText(const wchar_t* path, DriveMemo* memo)
{
    if (StartsWith(path, L"\\\\?\\") || StartsWith(path, L"\\??\\")) {
        const wchar_t* rest = path + 4;
        if (StartsWithNoCase(rest, L"UNC\\"))
            return kRemotePath;
        // Anything else but a drive: GLOBALROOT, pipes, volumes, devices.
        if (!IsDriveRoot(rest, false) || !AreFileComponents(rest + 3, false))
            return kNotADrivePath;
        return DriveForm(rest[0], memo);
    }
    if (IsSlash(path[0]) && IsSlash(path[1])) {
        // \\.\ and \\?\ written with slashes name devices; the rest is UNC.
        bool device = (path[2] == L'.' || path[2] == L'?') && (IsSlash(path[3]) || path[3] == L'\0');
        return device ? kNotADrivePath : kRemotePath;
    }
    // The printer side always writes a full path. A relative one (also
    // "\dir\x" and "C:x") would be resolved against the agent's own current
    // folder, which no printer side can know: it names no job.
    if (!IsDriveRoot(path, true) || !AreFileComponents(path + 3, true))
        return kNotADrivePath;
    return DriveForm(path[0], memo);
}

PathForm ClassifyFinalPath(const wchar_t* finalPath, DriveMemo* memo)
{
    if (!StartsWith(finalPath, L"\\\\?\\"))
        return kNotADrivePath;
    const wchar_t* rest = finalPath + 4;
    if (StartsWithNoCase(rest, L"UNC\\"))
        return kRemotePath;
    if (!IsDriveRoot(rest, false))
        return kNotADrivePath;
    return DriveForm(rest[0], memo);
}

bool DriveFormOfFinalPath(const wchar_t* finalPath, wchar_t* path, size_t pathChars)
{
    // Its form alone: the caller has judged the drive (ClassifyFinalPath),
    // and asking for its type again is a round trip to the system per job.
    if (!StartsWith(finalPath, L"\\\\?\\") || !IsDriveRoot(finalPath + 4, false))
        return false;
    return CopyText(path, pathChars, finalPath + 4);  // after "\\?\"
}

bool AreInOneFolder(const wchar_t* finalPath, const wchar_t* otherFinalPath)
{
    size_t chars = FolderChars(finalPath);
    return FolderChars(otherFinalPath) == chars && SameFolderText(finalPath, otherFinalPath, chars);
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

bool IsInJobFolder(const wchar_t* finalPath, const wchar_t* folder)
{
    const wchar_t* path = SkipLocalPrefix(finalPath);
    size_t chars = wcslen(folder);
    // "C:" stands for the whole drive: its paths go on with a backslash too.
    return chars > 0 && wcslen(path) > chars + 1 && path[chars] == L'\\' && SameFolderText(path, folder, chars);
}

bool JobFolderCanPass(const wchar_t* value, const wchar_t** reason)
{
    *reason = nullptr;
    if (IsEmptyText(value))
        return Refuse(kReasonEmpty, reason);
    // The agent reads the value into kPathChars: a longer one refuses every job.
    if (wcslen(value) >= kPathChars)
        return Refuse(kReasonTooLong, reason);
    wchar_t folder[kPathChars];
    if (!NormalizeJobFolder(value, folder, ARRAYSIZE(folder)))
        return Refuse(ClassifyPathText(value) == kRemotePath ? kReasonOtherHost : kReasonNotFullPath, reason);
    // A job's path begins with the folder and a backslash: the look refuses
    // it by that text already when the folder is remote or a device.
    wchar_t inside[kPathChars + 1];
    if (!CopyText(inside, ARRAYSIZE(inside), folder) || !AppendText(inside, ARRAYSIZE(inside), L"\\"))
        return Refuse(kReasonTooLong, reason);
    switch (ClassifyPathText(inside)) {
    case kLocalDrivePath:
        break;
    case kRemotePath:
        return Refuse(kReasonNetworkDrive, reason);
    case kNotADrivePath:
        return Refuse(kReasonDevice, reason);
    }
    // Its path, a backslash and a name of one character at least, within
    // what the agent holds.
    if (wcslen(inside) + 1 >= kPathChars)
        return Refuse(kReasonTooLong, reason);
    return true;
}

bool JobFolderIsPlain(const wchar_t* value, const wchar_t** reason)
{
    if (!JobFolderCanPass(value, reason))
        return false;
    if (!IsDriveRoot(value, true))
        return Refuse(kReasonNtForm, reason);  // admitted above: \\?\C:\... or \??\C:\...
    if (wcschr(value, L'/') != nullptr)
        return Refuse(kReasonSlashes, reason);
    wchar_t full[kPathChars];
    DWORD fullChars = GetFullPathNameW(value, ARRAYSIZE(full), full, nullptr);
    size_t chars = WithoutTrailingBackslashes(value);
    if (fullChars == 0 || fullChars >= ARRAYSIZE(full) || WithoutTrailingBackslashes(full) != chars
        || !SameFolderText(value, full, chars))
        return Refuse(kReasonNotResolved, reason);
    return true;
}
