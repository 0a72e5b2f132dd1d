// What the package's steps keep for a rollback: under the package's own key
// (HKLM\Software\Orsanto Setup, which also holds the installation folder),
// which only administrators write. keep-settings makes it anew for every
// installation; restore-settings puts it back, forget-settings drops it.
#pragma once

constexpr wchar_t kRollbackKeyPath[] = L"Software\\Orsanto Setup\\Rollback";
// Besides the settings: the main key's access list (SDDL), and the
// installation folder protect-folder changed with its earlier owner and
// access list (none kept: protect-folder created it).
constexpr wchar_t kMainKeyAccessValue[] = L"Main Key Access";
constexpr wchar_t kInstallFolderValue[] = L"Install Folder";
constexpr wchar_t kInstallFolderAccessValue[] = L"Install Folder Access";

// Whether keep-settings kept what is in place (a rollback has something to
// restore).
bool RollbackKeyExists();

// Keeps text as the value name of the rollback key, for restore-settings;
// nothing when keep-settings did not run (nothing is rolled back then).
void KeepForRollback(const wchar_t* name, const wchar_t* text);
