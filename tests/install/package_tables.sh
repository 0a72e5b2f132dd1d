#!/usr/bin/env bash
# Reads the built package's tables back with msiinfo and checks what an
# administrator relies on: product identity, the upgrade rules, the files,
# the Run value, and which custom actions run when, as whom.
#   package_tables.sh PACKAGE.msi VERSION
set -uo pipefail
package=$1 version=$2
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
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

[[ -f $package ]] || { echo "FAIL: no package $package"; exit 1; }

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

# Upgrades: every older version and a rebuild of this one are replaced
# (wixl writes maxima as exclusive: the next version), a newer one stops
# the install.
upgrades=$(table Upgrade)
grep -qP "^\{6F4D2A1E-8C3B-4B7A-9E25-3D1C0B8A7F60\}\t0\.0\.0\t[0-9.]+\t\t256\t\tOLDERFOUND$" <<<"$upgrades" ||
  fail "no upgrade of older versions: $upgrades"
next=$(awk -F'\t' '$7 == "OLDERFOUND" { print $3 }' <<<"$upgrades")
[[ $(printf '%s\n%s\n' "$version" "$next" | sort -V | head -1) == "$version" && $next != "$version" ]] ||
  fail "the upgrade range ($next) leaves out version $version"
grep -qP "^\{6F4D2A1E-8C3B-4B7A-9E25-3D1C0B8A7F60\}\t\Q$version\E\t\t\t2\t\tNEWERFOUND$" <<<"$upgrades" ||
  fail "a newer version is not detected: $upgrades"
table LaunchCondition | grep -q $'^NOT NEWERFOUND\t' || fail "a newer version does not stop the install"

# Files: the agent, its language file and the tools; no stand-ins.
files=$(table File | cut -f3 | sort | tr '\n' ' ')
expect files "orsanto-agent.exe orsanto-check.exe orsanto-print.exe orsanto-sample-client.exe orsanto-setup.exe orst.lng " "$files"
# The agent's version, so that an upgrade replaces it (versioned files are
# compared by version; an unversioned entry would never replace it).
expect "agent file version" "$version.0" "$(table File | awk -F'\t' '$3 == "orsanto-agent.exe" { print $5 }')"
expect INSTALLDIR $'ProgramFiles64Folder\tOrsanto' "$(table Directory | awk -F'\t' '$1 == "INSTALLDIR" { print $2 "\t" $3 }')"
expect TOOLSDIR $'INSTALLDIR\ttools' "$(table Directory | awk -F'\t' '$1 == "TOOLSDIR" { print $2 "\t" $3 }')"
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

# Custom actions: orsanto-setup as installed (type 18); the deferred ones in
# the script without impersonation (0x400 | 0x800), starting the agent as
# the installing user once everything else is done.
for action in StopAgents RemoveSettings WriteSettings SetRights StartAgent; do
  type=$(field CustomAction "$action" 2)
  [[ -n $type ]] || { fail "custom action $action is missing"; continue; }
  expect "$action source" SetupExe "$(field CustomAction "$action" 3)"
  expect "$action kind" 18 $((type & 0x3F))
  if [[ $action == StartAgent ]]; then
    expect "$action deferred" 0 $((type & 0x400))
  else
    expect "$action deferred, not impersonated" $((0x400 | 0x800)) $((type & 0xC00))
  fi
done
# Only stopping the agents, removing the settings and starting the agent may
# fail without failing the install.
for action in WriteSettings SetRights; do
  type=$(field CustomAction "$action" 2)
  expect "$action failure fails the install" 0 $(( ${type:-0} & 0x40 ))
done
target=$(msiinfo export "$package" CustomAction | tr -d '\r' | awk '/^WriteSettings\t/ { on = 1 } on { print } on && /LANGUAGE=/ { exit }')
for property in LOG MESSAGEMODE CLIENTAPP TRANSFERMODE WINDOWCLASS WINDOWTITLE CLIPBOARDFORMAT MESSAGEID LANGUAGE; do
  grep -q "^$property=\[$property\]" <<<"$target" || fail "WriteSettings does not pass $property on a line of its own"
done
expect "StopAgents folder" 'stop-agents "[INSTALLDIR]."' "$(field CustomAction StopAgents 4)"

# Order: the agents stop and the settings go before files are removed or
# replaced; settings and rights follow the files and registry values; the
# older product goes after this one is in place, and the agent starts last.
before InstallInitialize StopAgents
before InstallInitialize RemoveSettings
before StopAgents RemoveFiles
before RemoveSettings RemoveFiles
before StopAgents InstallFiles
before InstallFiles WriteSettings
before WriteRegistryValues WriteSettings
before WriteSettings SetRights
before SetRights InstallFinalize
before InstallFinalize RemoveExistingProducts
before RemoveExistingProducts StartAgent
expect "StopAgents condition" 'Installed OR OLDERFOUND' "$(field InstallExecuteSequence StopAgents 2)"
expect "RemoveSettings condition" 'REMOVE~="ALL" AND NOT UPGRADINGPRODUCTCODE' "$(field InstallExecuteSequence RemoveSettings 2)"
for action in WriteSettings SetRights StartAgent; do
  expect "$action condition" 'NOT REMOVE~="ALL"' "$(field InstallExecuteSequence $action 2)"
done

if (( failures > 0 )); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "package tables: all checks passed"
