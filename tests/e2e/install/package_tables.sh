#!/usr/bin/env bash
# Reads the built package's tables back with msiinfo and checks what an
# administrator relies on: product identity, the upgrade rules, the files,
# the Run value, and which custom actions run when, as whom.
#   package_tables.sh PACKAGE.msi VERSION
set -uo pipefail
package=$1 version=$2
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# The settings' properties, as the package takes them from the table of
# settings (the settings table's test holds that reading to the table).
source "$(dirname "$0")/../../../scripts/lib.sh"
settings=($(orsanto_setting_properties "$ORSANTO_ROOT/core/settings_table.cpp"))
[[ ${#settings[@]} -gt 0 ]] || { echo "FAIL: no settings read from core/settings_table.cpp"; exit 1; }
last=${settings[-1]}
[[ -f $package ]] || { echo "FAIL: no package $package"; exit 1; }
package=$(cd "$(dirname "$package")" && pwd)/$(basename "$package")
# msiinfo writes the Binary table's streams into the folder it runs in.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
# The rows of a table without its three header lines, tab-separated.
table() { msiinfo export "$package" "$1" | tail -n +4 | tr -d '\r'; }
# Field n (1-based) of the row whose first field is key.
field() { table "$1" | awk -F'\t' -v key="$2" -v n="$3" '$1 == key { print $n; exit }'; }
expect() { # what expected actual
  [[ $2 == "$3" ]] || fail "$1: expected '$2', found '$3'"
}
sequence() { field InstallExecuteSequence "$1" 3; }
before() { # action other: action runs before other
  local a b
  a=$(sequence "$1") b=$(sequence "$2")
  [[ -n $a && -n $b ]] && (( a < b )) || fail "$1 ($a) does not run before $2 ($b)"
}

# Identity and Programs and Features.
expect ProductName Orsanto "$(field Property ProductName 2)"
expect Manufacturer Orsanto "$(field Property Manufacturer 2)"
expect ProductVersion "$version" "$(field Property ProductVersion 2)"
expect UpgradeCode '{6F4D2A1E-8C3B-4B7A-9E25-3D1C0B8A7F60}' "$(field Property UpgradeCode 2)"
expect ALLUSERS 1 "$(field Property ALLUSERS 2)"
for property in ARPCONTACT ARPCOMMENTS; do
  [[ -n $(field Property $property 2) ]] || fail "$property is not set"
done
msiinfo suminfo "$package" | grep -q '^Template: x64;1033$' || fail "the package is not for x64"

# Upgrades: every older version is replaced (wixl writes maxima as
# exclusive: this version is out of the range); this version or a newer one
# installed stops the package, except in maintenance of the product itself.
upgrades=$(table Upgrade)
grep -qP "^\{6F4D2A1E-8C3B-4B7A-9E25-3D1C0B8A7F60\}\t0\.0\.0\t\Q$version\E\t\t256\t\tOLDERFOUND$" <<<"$upgrades" ||
  fail "older versions, and only those, are not upgraded: $upgrades"
grep -qP "^\{6F4D2A1E-8C3B-4B7A-9E25-3D1C0B8A7F60\}\t\Q$version\E\t\t\t258\t\tNEWERFOUND$" <<<"$upgrades" ||
  fail "this version or a newer one is not detected: $upgrades"
table LaunchCondition | grep -qP '^Installed OR NOT NEWERFOUND\tThis version of Orsanto or a newer one is already installed\. .*/fomus' ||
  fail "this version or a newer one installed does not stop the install with a clear message"
# The Restart Manager cannot close a program without windows: StopAgents does.
expect MSIRESTARTMANAGERCONTROL Disable "$(field Property MSIRESTARTMANAGERCONTROL 2)"
# Only the upgrade rules' findings pass from a user's elevated installation
# to the installer's own account: no setting, no folder, nothing that asks
# for an access list.
expect SecureCustomProperties 'OLDERFOUND;NEWERFOUND' "$(field Property SecureCustomProperties 2)"
# A verbose log of every installation, also where no /l*v can be given.
expect MsiLogging voicewarmupx "$(field Property MsiLogging 2)"
# The package's own error message, which a failed step sends.
expect "Error rows" $'25000\tOrsanto setup: [2]' "$(table Error)"
# The installation folder: written by the package, read back by an upgrade
# and set before the folders are resolved.
expect "folder written" $'2\tSoftware\\Orsanto Setup\tInstall Folder\t[INSTALLDIR]\tAgent' \
  "$(table Registry | cut -f2-6 | grep 'Install Folder')"
expect "folder read back" $'2\tSoftware\\Orsanto Setup\tInstall Folder\t18' "$(table RegLocator | cut -f2-5)"
expect "folder search" PreviousInstallDir "$(field AppSearch PREVIOUSINSTALLDIR 2)"
expect "folder set" $'2099\tINSTALLDIR\t[PREVIOUSINSTALLDIR]' "$(table CustomAction | awk -F'\t' '$1 == "SetInstallDirFromPrevious" { print $2 "\t" $3 "\t" $4 }')"
# In both sequences: a full-UI upgrade shows and checks the installed folder.
for sequence in InstallExecuteSequence InstallUISequence; do
  expect "$sequence SetInstallDirFromPrevious condition" 'PREVIOUSINSTALLDIR AND NOT INSTALLDIR' \
    "$(field $sequence SetInstallDirFromPrevious 2)"
  (( $(field $sequence AppSearch 3) < $(field $sequence SetInstallDirFromPrevious 3) &&
     $(field $sequence SetInstallDirFromPrevious 3) < $(field $sequence CostFinalize 3) )) ||
    fail "$sequence: SetInstallDirFromPrevious does not run between AppSearch and CostFinalize"
done

# Files: the agent, its language file, the tools and the administrative
# template; no stand-ins.
files=$(table File | cut -f3 | sort | tr '\n' ' ')
expect files "orsanto-agent.exe orsanto-check.exe orsanto-print.exe orsanto-sample-client.exe orsanto-setup.exe orsanto.adml orsanto.admx orst.lng " "$files"
# Every program's version and language, so that an upgrade or a repair
# replaces a changed one (versioned files are compared by version; an
# unversioned entry would never replace it), and no file hash, which is for
# unversioned files only.
for name in $(table File | awk -F'\t' '$3 ~ /\.exe$/ { print $3 }'); do
  expect "$name file version" "$version.0" "$(table File | awk -F'\t' -v f="$name" '$3 == f { print $5 }')"
  expect "$name file language" 0 "$(table File | awk -F'\t' -v f="$name" '$3 == f { print $6 }')"
done
for file in $(table File | awk -F'\t' '$5 != "" { print $1 }'); do
  [[ -z $(field MsiFileHash "$file" 1) ]] || fail "versioned file $file has a file hash"
done
expect INSTALLDIR $'ProgramFiles64Folder\tOrsanto' "$(table Directory | awk -F'\t' '$1 == "INSTALLDIR" { print $2 "\t" $3 }')"
expect TOOLSDIR $'INSTALLDIR\ttools' "$(table Directory | awk -F'\t' '$1 == "TOOLSDIR" { print $2 "\t" $3 }')"
expect POLICYDIR $'TOOLSDIR\tpolicy' "$(table Directory | awk -F'\t' '$1 == "POLICYDIR" { print $2 "\t" $3 }')"
expect POLICYLANGDIR $'POLICYDIR\ten-US' "$(table Directory | awk -F'\t' '$1 == "POLICYLANGDIR" { print $2 "\t" $3 }')"
for component in $(table Component | awk -F'\t' '{ if (int($4 / 256) % 2 != 1) print $1 }'); do
  fail "component $component is not 64-bit"
done
for file in orsanto-check.exe orsanto-print.exe orsanto-sample-client.exe orsanto-setup.exe; do
  component=$(table File | awk -F'\t' -v f="$file" '$3 == f { print $2 }')
  expect "$file folder" TOOLSDIR "$(field Component "$component" 3)"
done

# The Run value starts the agent in every session, quoted.
expect "Run value" $'2\tSoftware\\Microsoft\\Windows\\CurrentVersion\\Run\tOrsanto agent\t"[INSTALLDIR]orsanto-agent.exe"\tAgent' \
  "$(table Registry | cut -f2-6 | grep 'Orsanto agent')"

# Custom actions: orsanto-setup's library from the package's Binary table
# (type 1), never the installed copy; the type of each: 0x40 failure
# ignored, 0x100 rollback, 0x200 commit, 0x400 deferred, 0x800 the
# installer's own account. Each deferred step's command is its
# CustomActionData, set by a property action (51) before the script; an
# immediate one's is OrsantoStepCommand, set just before it.
expect "Binary entry" SetupActions "$(table Binary | cut -f1)"
declare -A types=(
  [CheckSettings]=1
  [StartAgentsOnRollback]=$((1 | 0x40 | 0x100 | 0x400 | 0x800))
  [RestoreSettingsOnRollback]=$((1 | 0x40 | 0x100 | 0x400 | 0x800))
  [KeepSettings]=$((1 | 0x400 | 0x800))
  [StopAgents]=$((1 | 0x40 | 0x400 | 0x800))
  [RemoveSettings]=$((1 | 0x40 | 0x200 | 0x400 | 0x800))
  [WriteSettings]=$((1 | 0x400 | 0x800))
  [SetRights]=$((1 | 0x400 | 0x800))
  [ForgetSettings]=$((1 | 0x40 | 0x200 | 0x400 | 0x800))
  [ProtectFolder]=$((1 | 0x400 | 0x800))
  [StartAgents]=$((1 | 0x40 | 0x200 | 0x400 | 0x800))
  [StartAgentsWithoutRollback]=$((1 | 0x40 | 0x400 | 0x800))
  [RemoveSettingsWithoutRollback]=$((1 | 0x40 | 0x400 | 0x800))
  [ForgetSettingsWithoutRollback]=$((1 | 0x40 | 0x400 | 0x800))
)
declare -A commands=(
  [StartAgentsOnRollback]='start-agents "[INSTALLDIR]."'
  [RestoreSettingsOnRollback]='restore-settings'
  [KeepSettings]='keep-settings [ProductCode]'
  [StopAgents]='stop-agents "[INSTALLDIR]."'
  [RemoveSettings]='remove-settings [UpgradeCode] [ProductCode]'
  [SetRights]='set-rights'
  [ForgetSettings]='forget-settings'
  [ProtectFolder]='protect-folder "[INSTALLDIR]." "[ProgramFiles64Folder]."'
  [StartAgents]='start-agents "[INSTALLDIR]."'
  [StartAgentsWithoutRollback]='start-agents "[INSTALLDIR]."'
  [RemoveSettingsWithoutRollback]='remove-settings [UpgradeCode] [ProductCode]'
  [ForgetSettingsWithoutRollback]='forget-settings'
)
for action in "${!types[@]}"; do
  expect "$action type" "${types[$action]}" "$(field CustomAction "$action" 2)"
  expect "$action source" SetupActions "$(field CustomAction "$action" 3)"
  if (( types[$action] & 0x400 )); then
    expect "$action entry" DeferredStep "$(field CustomAction "$action" 4)"
    expect "$action data" $'2099\t'"$action" "$(table CustomAction | awk -F'\t' -v a="${action}Data" '$1 == a { print $2 "\t" $3 }')"
    before "${action}Data" InstallInitialize
  else
    expect "$action entry" ImmediateStep "$(field CustomAction "$action" 4)"
    expect "$action command" $'2099\tOrsantoStepCommand' "$(table CustomAction | awk -F'\t' -v a="${action}Command" '$1 == a { print $2 "\t" $3 }')"
    before "${action}Command" "$action"
  fi
done
for action in "${!commands[@]}"; do
  setter=${action}Data
  [[ -n $(field CustomAction "$setter" 1) ]] || setter=${action}Command
  expect "$action command" "${commands[$action]}" "$(field CustomAction "$setter" 4)"
done
for action in $(table CustomAction | awk -F'\t' '$3 == "SetupExe" { print $1 }'); do
  fail "$action runs the installed orsanto-setup"
done
[[ -z $(field CustomAction StartAgent 1) ]] || fail "the agent is still started with the installing account's token"
# Every property on a line of its own, to the check and to the writer.
for setter in CheckSettingsCommand WriteSettingsData; do
  target=$(msiinfo export "$package" CustomAction | tr -d '\r' | awk -v a="$setter" -v last="$last=" '$0 ~ "^" a "\t" { on = 1 } on { print } on && index($0, last) { exit }')
  for property in "${settings[@]}"; do
    grep -q "^$property=\[$property\]" <<<"$target" || fail "$setter does not pass $property on a line of its own"
  done
done
target=$(msiinfo export "$package" CustomAction | tr -d '\r' | awk -v last="$last=" '/^CheckSettingsCommand\t/ { on = 1 } on { print } on && index($0, last) { exit }')
grep -q '^LANGUAGES=.*English.*;German;' <<<"$target" || fail "CheckSettings does not get the shipped languages"
grep -q '^PREVIOUSINSTALLDIR=\[PREVIOUSINSTALLDIR\]' <<<"$target" || fail "CheckSettings does not get the installed folder"
# Formatted once the folders are resolved.
before CostFinalize CheckSettingsCommand

# set-rights and the check are told whether the main key's list is to be
# reset even where a site set its own.
for setter in CheckSettingsCommand SetRightsData; do
  msiinfo export "$package" CustomAction | tr -d '\r' | awk -v a="$setter" '$0 ~ "^" a "\t" { on = 1 } on { print } on && /RESETMAINKEYACCESS/ { exit }' |
    grep -q '^RESETMAINKEYACCESS=\[RESETMAINKEYACCESS\]' || fail "$setter does not pass RESETMAINKEYACCESS on a line of its own"
done

# What a run does is decided once: LaysDownAgent when the agent's files are
# laid down (a first installation, an upgrade, a repair), WritesSettings
# when the settings and access lists are written (the same, or a property
# given). A re-run with nothing to change does neither; the package has one
# feature, so any REMOVE removes the product.
settings_given=""
for property in "${settings[@]}"; do settings_given+=" OR $property"; done
expect "LaysDownAgent" $'2099\tLaysDownAgent\t1' "$(table CustomAction | awk -F'\t' '$1 == "SetLaysDownAgent" { print $2 "\t" $3 "\t" $4 }')"
expect "WritesSettings" $'2099\tWritesSettings\t1' "$(table CustomAction | awk -F'\t' '$1 == "SetWritesSettings" { print $2 "\t" $3 "\t" $4 }')"
expect "SetLaysDownAgent condition" 'NOT REMOVE AND (NOT Installed OR REINSTALL)' \
  "$(field InstallExecuteSequence SetLaysDownAgent 2)"
expect "SetWritesSettings condition" "NOT REMOVE AND (NOT Installed OR REINSTALL OR RESETMAINKEYACCESS$settings_given)" \
  "$(field InstallExecuteSequence SetWritesSettings 2)"
before CostFinalize SetLaysDownAgent
before CostFinalize SetWritesSettings
before SetWritesSettings CheckSettingsCommand

declare -A conditions=(
  [CheckSettings]='NOT REMOVE'
  [StartAgentsOnRollback]='LaysDownAgent OR REMOVE'
  [StopAgents]='LaysDownAgent OR REMOVE'
  [RestoreSettingsOnRollback]='WritesSettings'
  [KeepSettings]='WritesSettings'
  [ProtectFolder]='LaysDownAgent AND NOT Installed'
  [WriteSettings]='WritesSettings'
  [SetRights]='WritesSettings'
  [RemoveSettings]='REMOVE AND NOT UPGRADINGPRODUCTCODE AND NOT RollbackDisabled'
  [ForgetSettings]='WritesSettings AND NOT RollbackDisabled'
  [StartAgents]='LaysDownAgent AND NOT RollbackDisabled'
  # Where rollback is disabled no commit step runs: its twin runs in the
  # script instead.
  [RemoveSettingsWithoutRollback]='REMOVE AND NOT UPGRADINGPRODUCTCODE AND RollbackDisabled'
  [ForgetSettingsWithoutRollback]='WritesSettings AND RollbackDisabled'
  [StartAgentsWithoutRollback]='LaysDownAgent AND RollbackDisabled'
)
for action in "${!types[@]}"; do
  [[ -n ${conditions[$action]+set} ]] || { fail "$action has no expected condition"; continue; }
  expect "$action condition" "${conditions[$action]}" "$(field InstallExecuteSequence "$action" 2)"
done
# The shipped order keeps the settings in the script only.
[[ -z $(field CustomAction KeepSettingsEarly 1) ]] || fail "KeepSettingsEarly, an immediate keep, is still shipped"

# Order: every property checked before the script; in the script, the
# rollback steps before what they undo (they run backwards: settings first,
# then the agents), the settings kept and the agents stopped before the
# older product is removed, early; the folder protected before any file
# goes in; settings and rights after the files and registry values; the
# agents started once the installation has committed (commit steps run
# after the script, in their order).
before CheckSettings InstallInitialize
before InstallInitialize StartAgentsOnRollback
before StartAgentsOnRollback RestoreSettingsOnRollback
before RestoreSettingsOnRollback KeepSettings
before KeepSettings StopAgents
before StopAgents RemoveExistingProducts
before RemoveExistingProducts ProcessComponents
before RemoveSettings RemoveFiles
before RemoveFiles ProtectFolder
before ProtectFolder InstallFiles
before InstallFiles WriteSettings
before WriteRegistryValues WriteSettings
before WriteSettings SetRights
before SetRights ForgetSettings
before ForgetSettings StartAgents
before PublishProduct StartAgentsWithoutRollback
before StartAgentsWithoutRollback InstallFinalize
before RemoveSettingsWithoutRollback RemoveFiles
before StartAgentsWithoutRollback ForgetSettingsWithoutRollback
before ForgetSettingsWithoutRollback InstallFinalize

if (( failures > 0 )); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "package tables: all checks passed"
