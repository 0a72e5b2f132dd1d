// The settings the package takes as properties: checked before anything
// changes, written to the policy key with the earlier values kept for a
// rollback, restored, and removed with the product.
#pragma once

#include <windows.h>

#include "setup_registry.h"
#include "setup_rollback.h"

// The property that has set-rights give the main key the package's access
// list even where a site set its own.
constexpr wchar_t kResetMainKeyAccessLine[] = L"RESETMAINKEYACCESS";

// check-settings: every property, the language against the shipped
// sections (LANGUAGES=a;b;...), INSTALLDIR (never a drive's root) and an
// upgrade's INSTALLDIR against the installed one (PREVIOUSINSTALLDIR), and
// RESETMAINKEYACCESS (1 or nothing).
int CheckSettings(const wchar_t* lines);

// keep-settings: keeps the values in place (before the older product's
// removal) for write-settings and restore-settings, with the installation's
// product code; whatever an earlier attempt kept is replaced.
int KeepSettings(const wchar_t* installation);

// write-settings: checks and writes the properties given; a value kept and
// since removed comes back; "Log" and "Message Mode" are pinned (0) when
// neither a property nor the policy key sets them.
int WriteSettings(const wchar_t* lines);

// restore-settings (rollback): puts back what keep-settings, set-rights and
// protect-folder kept. forget-settings (commit): drops it.
int RestoreSettings();
int ForgetSettings();

// remove-settings: the values the package writes, unless another product of
// upgradeCode stays installed.
int RemoveSettings(const wchar_t* upgradeCode, const wchar_t* productCode);
