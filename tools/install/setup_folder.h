// The installation folder's access list. Under Program Files a folder
// inherits one that only administrators can write; anywhere else any user
// may be able to write a new folder, and every session's agent starts from
// it, administrators' included: such a folder gets a list of its own.
#pragma once

// Owner Administrators; Administrators and SYSTEM full control, Users read
// and run; inherited by everything below, nothing inherited from above.
constexpr wchar_t kInstallFolderAccess[] =
    L"O:BAD:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)";

enum class FolderRule {
    kInherits,   // inside Program Files (programFiles)
    kOwnList,    // anywhere else on a drive
    kNotAFolder  // a drive's root, or not a full path on a drive
};

FolderRule InstallFolderRule(const wchar_t* folder, const wchar_t* programFiles);

// protect-folder: gives folder kInstallFolderAccess unless it inherits
// (creating it when missing); what it changed is kept for a rollback.
int ProtectFolder(const wchar_t* folder, const wchar_t* programFiles);

// For restore-settings: the earlier owner and list put back, or the folder
// protect-folder created removed when empty.
int RestoreFolderAccess();
