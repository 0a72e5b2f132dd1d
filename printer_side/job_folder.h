// The folder the printer side writes jobs into: no account but the one that
// writes them, SYSTEM and the Administrators group may write it, or anyone
// could read a job before the agent does, replace it or turn its writes
// elsewhere. The decision on a folder's security descriptor, the check of a
// folder through a handle, and the default folder.
#pragma once

#include <windows.h>

#include <string>

#include "core/scoped.h"

// Whether a security descriptor makes a safe job folder for account (the
// account that writes the jobs). Refused: no access list or a NULL one; an
// owner other than account, SYSTEM or Administrators; an entry that allows
// any other SID a write-type right (add file or subfolder, delete, delete
// child, write DAC or owner, generic write or all) on the folder, or on the
// files and folders created in it (inherit-only entries); an allowing entry
// of a kind it cannot read. Deny entries never make a folder safe and are
// passed over. *reason says why it is refused ("" when allowed).
bool JobFolderSecurityAllows(PSECURITY_DESCRIPTOR descriptor, PSID account, std::wstring* reason);

// The access list of a job folder that this side creates (SDDL): SYSTEM,
// Administrators and account full control, Authenticated Users read and
// execute, inherited by files and folders; no entry inherited from above.
std::wstring JobFolderSddl(PSID account);

// Opens the folder at path without following a link or junction at its
// name and checks through that handle that it is a folder and that its
// security descriptor passes JobFolderSecurityAllows. On success *folder
// holds it open without delete sharing, so that nobody renames or removes
// it while jobs are written into it. Returns ERROR_SUCCESS; the system's
// error when it cannot be opened or read; ERROR_DIRECTORY when it is no
// folder and ERROR_ACCESS_DENIED when others may write it, with *reason.
DWORD OpenJobFolder(const std::wstring& path, PSID account, ScopedHandle* folder, std::wstring* reason);

// Creates the folder at path when it is missing (its parent must exist),
// with JobFolderSddl's access list when protect is set and the inherited
// one otherwise, then OpenJobFolder. An existing folder is checked as it is.
DWORD PrepareJobFolder(const std::wstring& path, bool protect, PSID account, ScopedHandle* folder,
                       std::wstring* reason);

// The default job folder of account, and whether to create it protected:
// as SYSTEM (the spooler's account) "<ProgramData>\Orsanto\Jobs", protected
// (its parent is prepared the same way); as anyone else "orsanto-jobs" in
// the account's own temporary folder. False when the base folder is unknown.
struct JobFolderDefault {
    std::wstring parent;  // "" or a folder to prepare first
    std::wstring path;
    bool protect;
};
bool DefaultJobFolder(PSID account, JobFolderDefault* folder);
