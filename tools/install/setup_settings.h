// The settings the package takes as properties: checked before anything
// changes, written to the policy key with the earlier values kept for a
// rollback, restored, and removed with the product.
#pragma once

#include <windows.h>

#include "setup_registry.h"

// Under the package's own key (HKLM\Software\Orsanto Setup, which also holds
// the installation folder): what a rollback restores. Only administrators
// write it.
constexpr wchar_t kRollbackKeyPath[] = L"Software\\Orsanto Setup\\Rollback";

// check-settings: every property, the language against the shipped
// sections (LANGUAGES=a;b;...), and an upgrade's INSTALLDIR against the
// installed one (PREVIOUSINSTALLDIR).
int CheckSettings(const wchar_t* lines);

// keep-settings: keeps the values in place (before the older product's
// removal) for write-settings and restore-settings, once for installation
// (its product code).
int KeepSettings(const wchar_t* installation);

// write-settings: checks and writes the properties given; a value kept and
// since removed comes back; "Log" and "Message Mode" are pinned (0) when
// neither a property nor the policy key sets them.
int WriteSettings(const wchar_t* lines);

// restore-settings (rollback): puts back what keep-settings and set-rights
// kept. forget-settings (commit): drops it.
int RestoreSettings();
int ForgetSettings();

// remove-settings: the values the package writes, unless another product of
// upgradeCode stays installed.
int RemoveSettings(const wchar_t* upgradeCode, const wchar_t* productCode);

// Keeps the main key's access list (SDDL) for restore-settings.
void KeepMainKeyAccess(const wchar_t* sddl);
