// Files created new under names nobody can guess; see new_files.h.
#include "printer_side/new_files.h"

#include <bcrypt.h>
#include <winternl.h>

namespace {

// Each byte becomes two hex digits, so 32 characters need 16 random bytes.
constexpr size_t kRandomBytes = kRandomNameChars / 2;

}  // namespace

DWORD RandomFileName(const std::wstring& prefix, const std::wstring& suffix, std::wstring* name)
{
    BYTE random[kRandomBytes];
    NTSTATUS status = BCryptGenRandom(nullptr /* no algorithm: the system's preferred */, random, sizeof(random),
                                      BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    // The NTSTATUS is turned into a Win32 error, so callers get the same kind of code as from
    // every other function here.
    if (!BCRYPT_SUCCESS(status))
        return RtlNtStatusToDosError(status);
    static const wchar_t kDigits[] = L"0123456789abcdef";
    *name = prefix;
    for (BYTE byte : random) {
        // The high four bits come first, so the byte 0xA7 adds "a" and then "7".
        name->push_back(kDigits[byte >> 4]);
        name->push_back(kDigits[byte & 0x0f]);
    }
    *name += suffix;
    return ERROR_SUCCESS;
}

DWORD CreateNewFile(const std::wstring& path, ScopedHandle* file)
{
    // DELETE is requested so that DiscardNewFile can later mark this very file for deletion
    // through the same handle.
    file->Reset(CreateFileW(path.c_str(), GENERIC_WRITE | DELETE,
                            0,  // nobody reads a half-written job
                            nullptr /* the folder's inherited access list */, CREATE_NEW,
                            // a link at the name is the name's occupant, never followed
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    return file->IsValid() ? ERROR_SUCCESS : GetLastError();
}

DWORD WriteAll(HANDLE file, const void* bytes, DWORD count)
{
    const BYTE* next = static_cast<const BYTE*>(bytes);
    while (count > 0) {
        DWORD written = 0;
        // WriteFile may write fewer bytes than asked. The loop moves on by the count it reports
        // and asks again for the rest.
        if (!WriteFile(file, next, count, &written, nullptr))
            return GetLastError();
        // A success that wrote nothing would otherwise loop forever, so it is turned into an
        // error.
        if (written == 0)
            return ERROR_WRITE_FAULT;
        next += written;
        count -= written;
    }
    return ERROR_SUCCESS;
}

DWORD WriteNewFile(const std::wstring& path, const void* bytes, DWORD count, ScopedHandle* file)
{
    // The handle is kept local, so on any failure it closes here and the caller's *file is left
    // untouched.
    ScopedHandle created;
    DWORD error = CreateNewFile(path, &created);
    if (error != ERROR_SUCCESS)
        return error;
    error = WriteAll(created.Get(), bytes, count);
    if (error != ERROR_SUCCESS) {
        // The file is discarded before the handle closes on return. The deletion takes effect at
        // that close, so no partial file stays behind. The write's error is returned, not the
        // discard's.
        DiscardNewFile(created.Get());
        return error;
    }
    // Ownership passes to the caller only once every byte has been written.
    file->Reset(created.Release());
    return ERROR_SUCCESS;
}

DWORD DiscardNewFile(HANDLE file)
{
    // Deletion happens when the last handle closes, not now. Since the file is shared with nobody,
    // that handle is the creator's.
    FILE_DISPOSITION_INFO disposition = {TRUE};
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof(disposition)) ? ERROR_SUCCESS
                                                                                                     : GetLastError();
}
