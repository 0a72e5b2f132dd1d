// The installation as the package tests see it: its fixed names, the two
// packages, msiexec installing and removing them with logs, the products
// installed, and removing everything an installation leaves behind.
#pragma once

#include <string>
#include <vector>

// ---- Fixed names -------------------------------------------------------------

// Spelled out rather than taken from the package's sources: the tests check
// independently where and under which names the package installs.
extern const wchar_t kProductName[];
extern const wchar_t kInstallFolder[];   // C:\Program Files\Orsanto
extern const wchar_t kInstalledAgent[];
extern const wchar_t kRunKey[];
extern const wchar_t kRunValue[];
// The package's own key (the installation folder; what a rollback restores,
// under Rollback), and orsanto-setup's log.
extern const wchar_t kSetupKey[];
extern const wchar_t kRollbackKey[];
std::wstring SetupLog();  // %SystemRoot%\Temp\orsanto-setup.log
// Where the tests keep msiexec's logs and the programs' output.
extern const wchar_t kTestFolder[];      // C:\orsanto-tests\install

// ---- Packages ----------------------------------------------------------------

// This build's package, and the older version packed from it to upgrade from.
std::wstring PackagePath();
std::wstring PreviousPackagePath();
// This build's package as the tests upgrade with under Wine, whose installer
// removes the older product outside the script (upgrade_package.sh).
std::wstring UpgradePackagePath();

// ---- msiexec -----------------------------------------------------------------

// msiexec /i package /qn properties, logged to <kTestFolder>\<name>.log
// (and its programs' output to <name>-output.txt). Returns msiexec's exit
// code; report receives what explains a failure.
int Install(const std::wstring& package, const std::wstring& properties, const std::wstring& name,
            std::string* report);
int Uninstall(const std::wstring& package, const std::wstring& name, std::string* report);

// The verbose log msiexec wrote for name.
std::string MsiexecLog(const std::wstring& name);
// Product codes of the installed products named Orsanto.
std::vector<std::wstring> InstalledProducts();
std::wstring ProductVersion(const std::wstring& productCode);
// Removes every Orsanto product, the agents started from the
// installation folder, and what the package writes; for a clean start and end.
// Where nothing is left it waits for nothing, so SetUp runs it whole too.
void RemoveEverythingInstalled();
