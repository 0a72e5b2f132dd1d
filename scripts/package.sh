#!/usr/bin/env bash
# Builds the Windows Installer package of the agent from
# tools/install/orsanto.wxs with wixl: build/mingw/orsanto-agent-<version>-x64.msi.
#   scripts/package.sh [--version X.Y.Z] [--output FILE] [--no-build]
#                      [--setup FILE --setup-actions FILE]
#                      [--sign FILE.pfx [--timestamp URL]]
# The version is the project's (CMakeLists.txt, project(VERSION)) unless
# given; the build folder is ORSANTO_BUILD_DIR (default build/mingw).
# --no-build packs what is built already (the orsanto-package target uses it).
# --setup and --setup-actions pack another orsanto-setup.exe and the library
# of the package's steps (the tests' older package).
# --sign signs every program packed, then the package, with Authenticode
# (SHA-256): the password comes from ORSANTO_SIGN_PASSWORD, and --timestamp
# names an RFC 3161 time-stamping server.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

usage() { sed -n '2,14s/^# \{0,1\}//p' "$0" >&2; exit 1; }

version="" output="" build=1 setup="" setup_actions="" pfx="" timestamp=""
while [[ $# -gt 0 ]]; do
  case $1 in
    --version) [[ $# -ge 2 ]] || usage; version=$2; shift 2 ;;
    --output) [[ $# -ge 2 ]] || usage; output=$2; shift 2 ;;
    --setup) [[ $# -ge 2 ]] || usage; setup=$2; shift 2 ;;
    --setup-actions) [[ $# -ge 2 ]] || usage; setup_actions=$2; shift 2 ;;
    --sign) [[ $# -ge 2 ]] || usage; pfx=$2; shift 2 ;;
    --timestamp) [[ $# -ge 2 ]] || usage; timestamp=$2; shift 2 ;;
    --no-build) build=0; shift ;;
    *) usage ;;
  esac
done
[[ -z $timestamp || -n $pfx ]] || { orsanto_log "--timestamp needs --sign"; exit 1; }
if [[ -n $pfx ]]; then
  [[ -f $pfx ]] || { orsanto_log "no certificate file $pfx"; exit 1; }
  [[ -n ${ORSANTO_SIGN_PASSWORD+set} ]] || { orsanto_log "--sign: set ORSANTO_SIGN_PASSWORD to the password of $pfx"; exit 1; }
fi

if [[ $build -eq 1 ]]; then
  orsanto_install
  orsanto_build
elif [[ -n $pfx ]]; then
  orsanto_install  # osslsigncode
fi
command -v wixl >/dev/null || { orsanto_log "wixl is missing (Debian package wixl)"; exit 1; }

# The built programs' version (the agent's version block has it); the
# package's is the same unless given.
built_version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$ORSANTO_BUILD_DIR/CMakeCache.txt" 2>/dev/null || true)
[[ -n $built_version ]] || { orsanto_log "no build in $ORSANTO_BUILD_DIR: build first"; exit 1; }
version=${version:-$built_version}
# The installer compares the first three fields, each within its limits.
if ! [[ $version =~ ^([0-9]{1,3})\.([0-9]{1,3})\.([0-9]{1,5})$ ]] ||
   (( BASH_REMATCH[1] > 255 || BASH_REMATCH[2] > 255 || BASH_REMATCH[3] > 65535 )); then
  orsanto_log "version $version is not MAJOR.MINOR.BUILD (255.255.65535 at most)"
  exit 1
fi
output=${output:-$ORSANTO_BUILD_DIR/orsanto-agent-$version-x64.msi}
setup=${setup:-$ORSANTO_BIN/orsanto-setup.exe}
setup_actions=${setup_actions:-$ORSANTO_BIN/orsanto-setup-actions.dll}

# The files go in as named in the .wxs, from a folder of their own (wixl
# finds them relative to the folder it runs in).
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
programs=(orsanto-agent.exe orsanto-check.exe orsanto-print.exe orsanto-sample-client.exe)
for program in "${programs[@]}"; do
  [[ -f $ORSANTO_BIN/$program ]] || { orsanto_log "$ORSANTO_BIN/$program is missing: build first"; exit 1; }
  cp "$ORSANTO_BIN/$program" "$stage/"
done
for file in "$setup" "$setup_actions"; do
  [[ -f $file ]] || { orsanto_log "$file is missing: build first"; exit 1; }
done
cp "$setup" "$stage/orsanto-setup.exe"
cp "$setup_actions" "$stage/orsanto-setup-actions.dll"
programs+=(orsanto-setup.exe orsanto-setup-actions.dll)
cp "$ORSANTO_ROOT/resources/orst.lng" "$ORSANTO_ROOT/tools/install/policy/orsanto.admx" \
   "$ORSANTO_ROOT/tools/install/policy/en-US/orsanto.adml" "$stage/"

# Authenticode with SHA-256; the password reaches the signer through a pipe
# (-readpass -), never on a command line that other processes can read.
sign() { # file
  local args=(sign -pkcs12 "$pfx" -readpass - -h sha256 -in "$1" -out "$1.signed")
  [[ -z $timestamp ]] || args+=(-ts "$timestamp")
  printf '%s' "$ORSANTO_SIGN_PASSWORD" | osslsigncode "${args[@]}" >"$stage/sign.log" 2>&1 ||
    { cat "$stage/sign.log" >&2; orsanto_log "cannot sign $(basename "$1")"; exit 1; }
  mv -f "$1.signed" "$1"
}
if [[ -n $pfx ]]; then
  for program in "${programs[@]}"; do sign "$stage/$program"; done
fi

# The languages orst.lng has a section for: LANGUAGE is checked against them.
languages=$(sed -n 's/^\[\([^]]*\)\]\r\{0,1\}$/\1/p' "$stage/orst.lng" | paste -sd ';')

# The settings the package takes: the installer property of every row of
# the table of settings. Each reaches orsanto-setup's check and write steps
# on a line of its own (wixl's variables cannot hold a line break, so the
# lines go into a copy of the .wxs), and each is a secure property.
properties=($(orsanto_setting_properties "$ORSANTO_ROOT/core/settings_table.cpp"))
(( ${#properties[@]} > 0 )) || { orsanto_log "no settings found in core/settings_table.cpp"; exit 1; }
setting_lines="" secure="OLDERFOUND;NEWERFOUND;PREVIOUSINSTALLDIR"
for property in "${properties[@]}"; do
  setting_lines+="&#10;$property=[$property]"
  secure+=";$property"
done
wxs=$(<"$ORSANTO_ROOT/tools/install/orsanto.wxs")
printf '%s\n' "${wxs//"@SETTING_LINES@"/"$setting_lines"}" >"$stage/orsanto.wxs"

mkdir -p "$(dirname "$output")"
output=$(cd "$(dirname "$output")" && pwd)/$(basename "$output")
# wixl only warns of what it does not support (an attribute, a kind of
# custom action) and leaves it out: any warning fails the package.
(cd "$stage" && wixl -a x64 -D "Version=$version" -D "Languages=$languages" -o package.msi orsanto.wxs \
  2>"$stage/wixl.log")
if grep -q 'WARNING\|CRITICAL' "$stage/wixl.log"; then
  cat "$stage/wixl.log" >&2
  orsanto_log "wixl left out part of tools/install/orsanto.wxs (see above)"
  exit 1
fi

query() { msibuild "$stage/package.msi" -q "$1"; }
# wixl leaves the File table's Version empty, and an installer keeps a
# versioned file on disk rather than copy an unversioned one over it: an
# upgrade would keep the older agent. The agent's version goes in here,
# with its language (neutral, as its version block says) and no file hash,
# which is only for unversioned files.
query "UPDATE \`File\` SET \`Version\` = '$built_version.0', \`Language\` = '0' WHERE \`File\` = 'AgentExe'"
query "DELETE FROM \`MsiFileHash\` WHERE \`File_\` = 'AgentExe'"

# The package's steps run orsanto-setup's library from the Binary table
# (type 1), with the execution wixl cannot write: 0x40 a failure is ignored,
# 0x100 rollback, 0x200 commit, 0x400 deferred, 0x800 as the installer's
# account.
declare -A step_types=(
  [CheckSettings]=$((1))
  [StartAgentsOnRollback]=$((1 | 0x40 | 0x100 | 0x400 | 0x800))
  [StopAgents]=$((1 | 0x40 | 0x400 | 0x800))
  [RemoveSettings]=$((1 | 0x40 | 0x200 | 0x400 | 0x800))
  [RestoreSettingsOnRollback]=$((1 | 0x40 | 0x100 | 0x400 | 0x800))
  [KeepSettingsEarly]=$((1 | 0x40))
  [KeepSettings]=$((1 | 0x400 | 0x800))
  [WriteSettings]=$((1 | 0x400 | 0x800))
  [SetRights]=$((1 | 0x400 | 0x800))
  [ForgetSettings]=$((1 | 0x40 | 0x200 | 0x400 | 0x800))
  [StartAgents]=$((1 | 0x40 | 0x400 | 0x800))
  [RemoveSettingsWithoutRollback]=$((1 | 0x40 | 0x400 | 0x800))
  [ForgetSettingsWithoutRollback]=$((1 | 0x40 | 0x400 | 0x800))
)
for step in "${!step_types[@]}"; do
  query "UPDATE \`CustomAction\` SET \`Type\` = ${step_types[$step]} WHERE \`Action\` = '$step'"
done

# Properties a user's elevated installation passes on to the installer's
# own account (the settings' and the folders found, above): without this,
# their values are dropped without a word.
query "UPDATE \`Property\` SET \`Value\` = '$secure' WHERE \`Property\` = 'SecureCustomProperties'"

# Signed last: any change to the package after this breaks the signature.
[[ -z $pfx ]] || sign "$stage/package.msi"
mv -f "$stage/package.msi" "$output"
orsanto_log "package: $output${pfx:+ (signed)}"
