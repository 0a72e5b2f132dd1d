// The printer side's job folder: the decision on its security descriptor,
// the check through a handle, its creation and the default; see job_folder.h.
#include "printer_side/job_folder.h"

#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>
#include <wchar.h>

#include "core/constants.h"
#include "core/token_user.h"

namespace {

// Every right that lets an account put, replace, remove or rename what is in
// the folder, or take the folder over. FILE_WRITE_DATA is FILE_ADD_FILE and
// FILE_APPEND_DATA is FILE_ADD_SUBDIRECTORY on a folder.
constexpr ACCESS_MASK kWriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_DELETE_CHILD | DELETE | WRITE_DAC |
                                     WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// FILE_GENERIC_READ | FILE_GENERIC_EXECUTE: what every other account may do,
// since each user's agent and client read the job files and pages.
constexpr ACCESS_MASK kReadAndExecute = 0x1200a9;

constexpr wchar_t kDefaultFolderName[] = L"orsanto-jobs";
constexpr wchar_t kSystemFolderParent[] = L"\\Orsanto";
constexpr wchar_t kSystemFolder[] = L"\\Orsanto\\Jobs";

std::wstring SidText(PSID sid)
{
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text))
        return L"(unreadable SID)";
    std::wstring result = text;
    LocalFree(text);
    return result;
}

std::wstring Hex(ACCESS_MASK mask)
{
    wchar_t text[16];
    if (swprintf(text, ARRAYSIZE(text), L"0x%lx", static_cast<unsigned long>(mask)) < 0)
        return L"(unreadable)";  // 16 characters hold any mask
    return text;
}

// One entry of the access list; false with *reason when it lets another
// account write.
bool EntryAllows(const ACE_HEADER* header, PSID account, std::wstring* reason)
{
    switch (header->AceType) {
    case ACCESS_ALLOWED_ACE_TYPE:
    case ACCESS_ALLOWED_CALLBACK_ACE_TYPE:
        break;  // judged below; both have the mask and the SID at the same places
    case ACCESS_ALLOWED_COMPOUND_ACE_TYPE:
    case ACCESS_ALLOWED_OBJECT_ACE_TYPE:
    case ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE:
        *reason = L"it has an allowing access entry of a kind that cannot be judged (type " +
                  std::to_wstring(header->AceType) + L")";
        return false;
    default:
        return true;  // deny, audit and label entries grant nothing
    }
    const BYTE flags = header->AceFlags;
    const bool inheritOnly = (flags & INHERIT_ONLY_ACE) != 0;
    // An inherit-only entry that reaches neither files nor folders applies to nothing.
    if (inheritOnly && (flags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE)) == 0)
        return true;
    const ACCESS_ALLOWED_ACE* entry = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(header);
    PSID sid = const_cast<DWORD*>(&entry->SidStart);
    // CREATOR OWNER stands for whoever creates a file in it: one of the
    // trusted, as nobody else may create anything there.
    if ((entry->Mask & kWriteRights) == 0 || IsTrustedAccount(sid, account)
        || IsWellKnownSid(sid, WinCreatorOwnerSid))
        return true;
    *reason = SidText(sid) + (inheritOnly ? L" may write the files and folders created in it (inherited access "
                                          : L" may write it (access ") +
              Hex(entry->Mask) + L")";
    return false;
}

}  // namespace

bool JobFolderSecurityAllows(PSECURITY_DESCRIPTOR descriptor, PSID account, std::wstring* reason)
{
    reason->clear();
    PSID owner = nullptr;
    BOOL ownerDefaulted = FALSE;
    if (!GetSecurityDescriptorOwner(descriptor, &owner, &ownerDefaulted) || owner == nullptr) {
        *reason = L"its owner cannot be read";
        return false;
    }
    if (!IsTrustedAccount(owner, account)) {
        *reason = L"its owner " + SidText(owner) + L" is neither this account, SYSTEM nor Administrators";
        return false;
    }
    BOOL present = FALSE;
    PACL dacl = nullptr;
    BOOL daclDefaulted = FALSE;
    if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &daclDefaulted) || !present || dacl == nullptr) {
        *reason = L"it has no access list, so everyone may write it";
        return false;
    }
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* header = nullptr;
        if (!GetAce(dacl, i, &header)) {
            *reason = L"its access list cannot be read";
            return false;
        }
        if (!EntryAllows(static_cast<const ACE_HEADER*>(header), account, reason))
            return false;
    }
    return true;
}

std::wstring JobFolderSddl(PSID account)
{
    // Protected (P): nothing inherited from the folder above, which may let users write.
    return L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + SidText(account) + L")(A;OICI;" +
           Hex(kReadAndExecute) + L";;;AU)";
}

DWORD OpenJobFolder(const std::wstring& path, PSID account, ScopedHandle* folder, std::wstring* reason)
{
    reason->clear();
    folder->Reset();
    ScopedHandle handle(CreateFileW(path.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE,  // no delete: it stays where it is
                                    nullptr, OPEN_EXISTING,
                                    // a folder, and a link or junction itself rather than its target
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle.IsValid())
        return GetLastError();
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileType(handle.Get()) != FILE_TYPE_DISK) {
        *reason = L"it is not a folder but a device or pipe";
        return ERROR_DIRECTORY;
    }
    if (!GetFileInformationByHandle(handle.Get(), &information))
        return GetLastError();
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        *reason = L"it is a link or junction, not a folder";
        return ERROR_DIRECTORY;
    }
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        *reason = L"it is a file, not a folder";
        return ERROR_DIRECTORY;
    }
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD error = GetSecurityInfo(handle.Get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                  nullptr, nullptr, nullptr, nullptr, &descriptor);
    if (error != ERROR_SUCCESS)
        return error;
    bool allowed = JobFolderSecurityAllows(descriptor, account, reason);
    LocalFree(descriptor);
    if (!allowed)
        return ERROR_ACCESS_DENIED;
    folder->Reset(handle.Release());
    return ERROR_SUCCESS;
}

DWORD PrepareJobFolder(const std::wstring& path, bool protect, PSID account, ScopedHandle* folder,
                       std::wstring* reason)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (protect && !ConvertStringSecurityDescriptorToSecurityDescriptorW(JobFolderSddl(account).c_str(),
                                                                         SDDL_REVISION_1, &descriptor, nullptr))
        return GetLastError();
    SECURITY_ATTRIBUTES attributes = {sizeof(attributes), descriptor, FALSE};
    BOOL created = CreateDirectoryW(path.c_str(), protect ? &attributes : nullptr);
    DWORD error = created ? ERROR_SUCCESS : GetLastError();
    if (descriptor != nullptr)
        LocalFree(descriptor);
    // Whatever is there already (a folder, a file, a link) is judged by the check.
    if (error != ERROR_SUCCESS && error != ERROR_ALREADY_EXISTS)
        return error;
    return OpenJobFolder(path, account, folder, reason);
}

bool DefaultJobFolder(PSID account, JobFolderDefault* folder)
{
    *folder = JobFolderDefault{};
    if (IsWellKnownSid(account, WinLocalSystemSid)) {
        // The known folder, not %ProgramData%: the environment is the caller's to set.
        wchar_t* programData = nullptr;
        if (FAILED(SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &programData)))
            return false;
        std::wstring base = programData;
        CoTaskMemFree(programData);
        folder->parent = base + kSystemFolderParent;
        folder->path = base + kSystemFolder;
        folder->protect = true;
        return true;
    }
    wchar_t temp[kPathChars];
    DWORD chars = GetTempPathW(ARRAYSIZE(temp), temp);
    if (chars == 0 || chars >= ARRAYSIZE(temp))
        return false;
    folder->path = std::wstring(temp) + kDefaultFolderName;  // GetTempPathW ends in a backslash
    folder->protect = false;
    return true;
}
