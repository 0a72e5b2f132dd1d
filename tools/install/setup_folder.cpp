// protect-folder and its rollback: the installation folder made writable by
// administrators only before any file goes in, by handle, never through a
// link placed at its path.
#include "setup_folder.h"

#include <windows.h>

#include <aclapi.h>

#include <string>

#include "core/constants.h"
#include "core/path_rules.h"
#include "core/scoped.h"
#include "setup_lines.h"
#include "setup_registry.h"
#include "setup_report.h"
#include "setup_rollback.h"
#include "setup_security.h"

namespace {

// The folder, full and without a trailing backslash (a drive's root is
// "C:"); false when it is not a full path on a drive.
bool NormalFolder(const wchar_t* given, wchar_t* folder, size_t folderChars)
{
    return given != nullptr && NormalizeJobFolder(given, folder, folderChars);
}

// Opens the folder itself to change its owner and list; an invalid handle
// (the error left) when it is missing, and also for a link or a file.
HANDLE OpenFolder(const wchar_t* folder)
{
    ScopedHandle handle(CreateFileW(folder, READ_CONTROL | WRITE_DAC | WRITE_OWNER,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS /* a folder */ | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!handle.IsValid())
        return INVALID_HANDLE_VALUE;
    if (!GetFileInformationByHandle(handle.Get(), &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0
        || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        SetLastError(ERROR_DIRECTORY);
        return INVALID_HANDLE_VALUE;
    }
    return handle.Release();
}

DWORD SetOwnerAndList(HANDLE folder, const Descriptor& descriptor)
{
    SECURITY_INFORMATION what = (descriptor.Owner() != nullptr ? OWNER_SECURITY_INFORMATION : 0)
                                | DACL_SECURITY_INFORMATION
                                | (descriptor.DaclProtected() ? PROTECTED_DACL_SECURITY_INFORMATION
                                                              : UNPROTECTED_DACL_SECURITY_INFORMATION);
    return SetSecurityInfo(folder, SE_FILE_OBJECT, what, descriptor.Owner(), nullptr, descriptor.Dacl(), nullptr);
}

// Creates the missing folders down to folder; the last one is made with
// its final list, so no one can open it in between.
DWORD CreateProtected(const wchar_t* folder, const Descriptor& descriptor)
{
    std::wstring path = folder;
    for (size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1)) {
        if (!CreateDirectoryW(path.substr(0, at).c_str(), nullptr /* as the folder above */)
            && GetLastError() != ERROR_ALREADY_EXISTS)
            return GetLastError();
    }
    SECURITY_ATTRIBUTES security = {sizeof(security), descriptor.descriptor, FALSE};
    return CreateDirectoryW(folder, &security) ? ERROR_SUCCESS : GetLastError();
}

// The rule for given, with the folder and Program Files normalized into
// folder and programFiles (kPathChars each) for what is said of them.
FolderRule RuleOf(const wchar_t* given, const wchar_t* givenProgramFiles, wchar_t* folder, wchar_t* programFiles)
{
    if (!NormalFolder(given, folder, kPathChars) || wcslen(folder) <= 2)
        return FolderRule::kNotAFolder;
    if (!NormalFolder(givenProgramFiles, programFiles, kPathChars))
        return FolderRule::kOwnList;
    bool inside = SameText(folder, programFiles) || IsInJobFolder(folder, programFiles);
    return inside ? FolderRule::kInherits : FolderRule::kOwnList;
}

}  // namespace

FolderRule InstallFolderRule(const wchar_t* given, const wchar_t* givenProgramFiles)
{
    wchar_t folder[kPathChars];
    wchar_t programFiles[kPathChars];
    return RuleOf(given, givenProgramFiles, folder, programFiles);
}

int ProtectFolder(const wchar_t* given, const wchar_t* givenProgramFiles)
{
    wchar_t folder[kPathChars];
    wchar_t programFiles[kPathChars];
    switch (RuleOf(given, givenProgramFiles, folder, programFiles)) {
    case FolderRule::kNotAFolder:
        return Fail(kExitBadValue, L"\"%ls\" is a drive's root or not a full path: install into a folder of its own",
                    given);
    case FolderRule::kInherits:
        Note(L"%ls lies in %ls: it keeps the access list it inherits", folder, programFiles);
        return kExitOk;
    case FolderRule::kOwnList:
        break;
    }
    Descriptor descriptor;
    DWORD error = BuildDescriptor(kInstallFolderAccess, &descriptor);
    if (error != ERROR_SUCCESS)
        return Fail(kExitFolderAccess, L"cannot build the access list of %ls (error %lu)", folder, error);

    // Before the open: they grant the rights to change another's folder.
    ScopedOwnerPrivileges privileges;
    ScopedHandle handle(OpenFolder(folder));
    if (!handle.IsValid()) {
        error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
            return Fail(kExitFolderAccess, L"%ls cannot be opened as a folder (error %lu): install into a plain folder",
                        folder, error);
        KeepForRollback(kInstallFolderValue, folder);  // no list kept: a rollback removes it
        error = CreateProtected(folder, descriptor);
        if (error != ERROR_SUCCESS)
            return Fail(kExitFolderAccess, L"cannot create %ls (error %lu)", folder, error);
        Note(L"%ls created: only administrators and SYSTEM may change it", folder);
        return kExitOk;
    }
    PSECURITY_DESCRIPTOR earlier = nullptr;
    if (GetSecurityInfo(handle.Get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                        nullptr, nullptr, nullptr, &earlier) == ERROR_SUCCESS) {
        std::wstring text = DescriptorText(earlier, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION);
        LocalFree(earlier);
        KeepForRollback(kInstallFolderValue, folder);
        KeepForRollback(kInstallFolderAccessValue, text.c_str());
    }
    error = SetOwnerAndList(handle.Get(), descriptor);
    if (error != ERROR_SUCCESS)
        return Fail(kExitFolderAccess, L"cannot set the access list of %ls (error %lu)", folder, error);
    Note(L"%ls: only administrators and SYSTEM may change it; users read and run", folder);
    return kExitOk;
}

int RestoreFolderAccess()
{
    std::wstring folder = ReadText(kRollbackKeyPath, kInstallFolderValue);
    if (folder.empty())
        return kExitOk;
    std::wstring earlier = ReadText(kRollbackKeyPath, kInstallFolderAccessValue);
    if (earlier.empty()) {
        // Created by protect-folder; what the installation put in is gone.
        if (RemoveDirectoryW(folder.c_str()))
            Note(L"%ls removed", folder.c_str());
        return kExitOk;
    }
    Descriptor descriptor;
    DWORD error = BuildDescriptor(earlier.c_str(), &descriptor);
    ScopedOwnerPrivileges privileges;
    ScopedHandle handle(OpenFolder(folder.c_str()));
    if (error == ERROR_SUCCESS)
        error = handle.IsValid() ? SetOwnerAndList(handle.Get(), descriptor) : GetLastError();
    if (error != ERROR_SUCCESS)
        return Fail(kExitFolderAccess, L"cannot restore the access list of %ls (error %lu)", folder.c_str(), error);
    Note(L"%ls: the earlier access list is restored", folder.c_str());
    return kExitOk;
}
