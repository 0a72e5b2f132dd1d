// Checks of the job description file and its EMF files by path text and by
// handle, and the deletions the failure paths call for, made through the
// handle that was checked.
#include "job/job_file.h"

#include <string.h>
#include <wchar.h>

#include "core/activity_log.h"
#include "core/scoped.h"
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

bool SameText(const wchar_t* a, int aChars, const wchar_t* b, int bChars)
{
    return CompareStringOrdinal(a, aChars, b, bChars, TRUE) == CSTR_EQUAL;
}

// Reads up to count bytes from the start of file.
size_t ReadFromStart(HANDLE file, BYTE* bytes, DWORD count)
{
    LARGE_INTEGER start = {};
    if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN))
        return 0;
    DWORD total = 0;
    while (total < count) {
        DWORD read = 0;
        if (!ReadFile(file, bytes + total, count - total, &read, nullptr) || read == 0)
            break;
        total += read;
    }
    return total;
}

// Finds "[Document]" or "[EMF]" heading a line, one text unit at a time.
class SectionScanner {
public:
    void Feed(unsigned unit)
    {
        if (unit == L'\r' || unit == L'\n') {
            state_ = kLineStart;
            return;
        }
        switch (state_) {
        case kLineStart:
            if (unit == L' ' || unit == L'\t')
                return;
            state_ = unit == L'[' ? kInName : kRestOfLine;
            length_ = 0;
            return;
        case kInName:
            if (unit == L']') {
                found_ = found_ || IsJobSection();
                state_ = kRestOfLine;
            } else if (length_ < ARRAYSIZE(name_)) {
                name_[length_++] = static_cast<wchar_t>(unit);
            } else {
                state_ = kRestOfLine;  // longer than any name looked for
            }
            return;
        case kRestOfLine:
            return;
        }
    }
    bool Found() const { return found_; }

private:
    bool IsJobSection() const
    {
        size_t first = 0;
        size_t end = length_;
        while (first < end && (name_[first] == L' ' || name_[first] == L'\t'))
            ++first;
        while (end > first && (name_[end - 1] == L' ' || name_[end - 1] == L'\t'))
            --end;
        int chars = static_cast<int>(end - first);
        return SameText(name_ + first, chars, kDocumentSection, -1) || SameText(name_ + first, chars, kEmfSection, -1);
    }

    enum State { kLineStart, kInName, kRestOfLine };
    State state_ = kLineStart;
    wchar_t name_[16] = {};
    size_t length_ = 0;
    bool found_ = false;
};

enum TextEncoding { kEightBit, kUtf16LittleEndian, kUtf16BigEndian };

// The encoding the byte-order mark names, and the mark's length.
TextEncoding DetectEncoding(const BYTE* bytes, size_t count, size_t* markBytes)
{
    *markBytes = 0;
    if (count >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        *markBytes = 2;
        return kUtf16LittleEndian;
    }
    if (count >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        *markBytes = 2;
        return kUtf16BigEndian;
    }
    if (count >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        *markBytes = 3;
    return kEightBit;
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

bool HasJobSection(HANDLE file)
{
    BYTE chunk[4096];
    SectionScanner scanner;
    size_t count = ReadFromStart(file, chunk, sizeof(chunk));
    size_t skip = 0;
    TextEncoding encoding = DetectEncoding(chunk, count, &skip);
    DWORD scanned = 0;
    int pending = -1;  // the first byte of a UTF-16 unit split between chunks
    while (count > 0 && !scanner.Found()) {
        for (size_t i = skip; i < count; ++i) {
            if (encoding == kEightBit) {
                scanner.Feed(chunk[i]);
            } else if (pending < 0) {
                pending = chunk[i];
            } else {
                unsigned first = static_cast<unsigned>(pending);
                unsigned second = chunk[i];
                scanner.Feed(encoding == kUtf16LittleEndian ? (first | (second << 8U)) : ((first << 8U) | second));
                pending = -1;
            }
        }
        skip = 0;
        scanned += static_cast<DWORD>(count);
        DWORD read = 0;
        if (scanned >= kSectionScanBytes || !ReadFile(file, chunk, sizeof(chunk), &read, nullptr))
            break;
        count = read;
    }
    return scanner.Found();
}

bool IsEmfHeader(const BYTE* bytes, size_t count)
{
    if (count < kEmfHeaderBytes)
        return false;
    DWORD type = 0;
    DWORD signature = 0;
    memcpy(&type, bytes, sizeof(type));
    memcpy(&signature, bytes + 40, sizeof(signature));
    return type == EMR_HEADER && signature == ENHMETA_SIGNATURE;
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
    size_t folderChars = FolderChars(look.finalPath);
    BYTE header[kEmfHeaderBytes];
    FileVerdict verdict = kFileAsExpected;
    if (FolderChars(facts.finalPath) != folderChars
        || !SameText(facts.finalPath, static_cast<int>(folderChars), look.finalPath, static_cast<int>(folderChars)))
        verdict = kFileOutsideJobFolder;
    else if (!IsEmfHeader(header, ReadFromStart(file.Get(), header, sizeof(header))))
        verdict = kFileWithoutEmfHeader;
    LogNotDeleted(verdict, emfPath);
    if (verdict == kFileAsExpected)
        DeleteThroughHandle(file.Get(), emfPath);
}
