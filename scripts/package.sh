#!/usr/bin/env bash
# Builds the Windows Installer package of the agent from
# tools/install/orsanto.wxs with wixl: build/mingw/orsanto-agent-<version>-x64.msi.
#   scripts/package.sh [--version X.Y.Z] [--output FILE] [--no-build]
#                      [--setup FILE --setup-actions FILE]
#                      [--sign FILE.pfx (--timestamp URL | --tsa-certs FILE
#                       --tsa-key FILE [--tsa-time SECONDS] | --no-timestamp)
#                       [--ca FILE [--tsa-ca FILE]]]
# The version is the project's (CMakeLists.txt, project(VERSION)) unless
# given; the build folder is ORSANTO_BUILD_DIR (default build/mingw).
# --no-build packs what is built already (the orsanto-package target uses it).
# --setup and --setup-actions pack another orsanto-setup.exe and the library
# of the package's steps (the tests' older package).
# Every program's File table entry gets the version and language of its
# version block; a program without one stops the package.
# --sign signs every program packed, then the package (with its extended
# signature, MsiDigitalSignatureEx), with Authenticode (SHA-256); the
# password comes from ORSANTO_SIGN_PASSWORD. Every signature is timestamped,
# so that it outlives the certificate: --timestamp names an RFC 3161
# time-stamping server, --tsa-certs and --tsa-key an offline time-stamping
# authority's certificates (PEM) and unencrypted key (--tsa-time: the time
# it states, seconds since 1970, now unless given); --no-timestamp signs
# without. --ca verifies every signature made against that CA chain (PEM),
# and the timestamps against --tsa-ca; a signature that does not verify
# stops the package.
# The output path holds this run's package or, when it fails, nothing.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

usage() { sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0" >&2; exit 1; }
refuse() { orsanto_log "$*"; exit 1; }

version="" output="" build=1 setup="" setup_actions="" pfx="" timestamp="" no_timestamp=0
tsa_certs="" tsa_key="" tsa_time="" ca="" tsa_ca=""
while [[ $# -gt 0 ]]; do
  case $1 in
    --version) [[ $# -ge 2 ]] || usage; version=$2; shift 2 ;;
    --output) [[ $# -ge 2 ]] || usage; output=$2; shift 2 ;;
    --setup) [[ $# -ge 2 ]] || usage; setup=$2; shift 2 ;;
    --setup-actions) [[ $# -ge 2 ]] || usage; setup_actions=$2; shift 2 ;;
    --sign) [[ $# -ge 2 ]] || usage; pfx=$2; shift 2 ;;
    --timestamp) [[ $# -ge 2 ]] || usage; timestamp=$2; shift 2 ;;
    --tsa-certs) [[ $# -ge 2 ]] || usage; tsa_certs=$2; shift 2 ;;
    --tsa-key) [[ $# -ge 2 ]] || usage; tsa_key=$2; shift 2 ;;
    --tsa-time) [[ $# -ge 2 ]] || usage; tsa_time=$2; shift 2 ;;
    --no-timestamp) no_timestamp=1; shift ;;
    --ca) [[ $# -ge 2 ]] || usage; ca=$2; shift 2 ;;
    --tsa-ca) [[ $# -ge 2 ]] || usage; tsa_ca=$2; shift 2 ;;
    --no-build) build=0; shift ;;
    *) usage ;;
  esac
done
if [[ -z $pfx ]]; then
  [[ -z $timestamp$tsa_certs$tsa_key$tsa_time$ca$tsa_ca && $no_timestamp -eq 0 ]] ||
    refuse "--timestamp, --tsa-certs, --tsa-key, --tsa-time, --no-timestamp, --ca and --tsa-ca need --sign"
else
  [[ -f $pfx ]] || refuse "no certificate file $pfx"
  [[ -n ${ORSANTO_SIGN_PASSWORD+set} ]] || refuse "--sign: set ORSANTO_SIGN_PASSWORD to the password of $pfx"
  # One way to timestamp, or none on purpose: a signature without a
  # timestamp stops verifying when the certificate expires.
  ways=$(( (${#timestamp} > 0) + (${#tsa_certs} > 0 || ${#tsa_key} > 0) + no_timestamp ))
  (( ways > 0 )) ||
    refuse "--sign: timestamp the signatures (--timestamp URL, or --tsa-certs FILE --tsa-key FILE), or give --no-timestamp to sign without"
  (( ways == 1 )) || refuse "--timestamp, --tsa-certs/--tsa-key and --no-timestamp: give one of them"
  if [[ -n $tsa_certs$tsa_key ]]; then
    [[ -n $tsa_certs && -n $tsa_key ]] || refuse "--tsa-certs and --tsa-key go together"
    [[ -f $tsa_certs ]] || refuse "no time-stamping certificate file $tsa_certs"
    [[ -f $tsa_key ]] || refuse "no time-stamping key file $tsa_key"
  fi
  [[ -z $tsa_time || -n $tsa_certs ]] || refuse "--tsa-time needs --tsa-certs and --tsa-key"
  [[ -z $tsa_time || $tsa_time =~ ^[0-9]{1,12}$ ]] || refuse "--tsa-time $tsa_time is not a number of seconds since 1970"
  [[ -z $ca || -f $ca ]] || refuse "no CA file $ca"
  if [[ -n $tsa_ca ]]; then
    [[ -n $ca ]] || refuse "--tsa-ca needs --ca"
    [[ $no_timestamp -eq 0 ]] || refuse "--tsa-ca verifies timestamps: not with --no-timestamp"
    [[ -f $tsa_ca ]] || refuse "no time-stamping CA file $tsa_ca"
  fi
fi

if [[ $build -eq 1 ]]; then
  orsanto_install
  orsanto_build
elif [[ -n $pfx ]]; then
  orsanto_install  # osslsigncode
fi
command -v wixl >/dev/null || { orsanto_log "wixl is missing (Debian package wixl)"; exit 1; }
command -v python3 >/dev/null || refuse "python3 is missing: it reads the programs' version blocks"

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
# An earlier package at the output path goes now: should this run fail, it
# could be taken for this run's (an unsigned one for a signed one).
rm -f -- "$output"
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
# A staged program's version and languages (VERSION<TAB>LANGUAGES), from its
# version block.
program_version() { # name
  orsanto_file_version "$stage/$1" || refuse "$1 has no version block: every program in the package needs one"
}
for program in "${programs[@]}"; do program_version "$program" >/dev/null; done
cp "$ORSANTO_ROOT/resources/orst.lng" "$ORSANTO_ROOT/tools/install/policy/orsanto.admx" \
   "$ORSANTO_ROOT/tools/install/policy/en-US/orsanto.adml" "$stage/"

# Authenticode with SHA-256; the password reaches the signer through a pipe
# (-readpass -), never on a command line that other processes can read. A
# package gets its extended signature too, which covers the package's
# metadata (MsiDigitalSignatureEx).
sign() { # file
  local args=(sign -pkcs12 "$pfx" -readpass - -h sha256)
  [[ -z $timestamp ]] || args+=(-ts "$timestamp")
  [[ -z $tsa_certs ]] || args+=(-TSA-certs "$tsa_certs" -TSA-key "$tsa_key")
  [[ -z $tsa_time ]] || args+=(-TSA-time "$tsa_time")
  [[ $1 != *.msi ]] || args+=(-add-msi-dse)
  printf '%s' "$ORSANTO_SIGN_PASSWORD" |
    osslsigncode "${args[@]}" -in "$1" -out "$1.signed" >"$stage/sign.log" 2>&1 ||
    { cat "$stage/sign.log" >&2; orsanto_log "cannot sign $(basename "$1")"; exit 1; }
  mv -f "$1.signed" "$1"
  [[ -z $ca ]] || verify "$1"
}
# The signature just made, against the CA chain given, and its timestamp
# against the time-stamping CA (the system's CAs unless given): what a
# Windows machine that trusts them will check. osslsigncode reports a
# timestamp that does not verify, and a package without its extended
# signature, but still succeeds: its report is read for both.
verify() { # file
  local args=(verify -CAfile "$ca") name
  name=$(basename "$1")
  [[ -z $tsa_ca ]] || args+=(-TSA-CAfile "$tsa_ca")
  if ! osslsigncode "${args[@]}" -in "$1" >"$stage/verify.log" 2>&1; then
    cat "$stage/verify.log" >&2
    refuse "the signature of $name does not verify against $ca"
  fi
  if [[ $no_timestamp -eq 0 ]] && ! grep -q '^Timestamp Server Signature verification: ok' "$stage/verify.log"; then
    cat "$stage/verify.log" >&2
    refuse "the timestamp of $name does not verify${tsa_ca:+ against $tsa_ca}"
  fi
  if [[ $1 == *.msi ]] && ! grep -q '^Current MsiDigitalSignatureEx' "$stage/verify.log"; then
    cat "$stage/verify.log" >&2
    refuse "the package has no extended signature (MsiDigitalSignatureEx)"
  fi
}
if [[ -n $pfx ]]; then
  for program in "${programs[@]}"; do sign "$stage/$program"; done
fi

# The languages orst.lng has a section for: LANGUAGE is checked against them.
languages=$(sed -n 's/^\[\([^]]*\)\]\r\{0,1\}$/\1/p' "$stage/orst.lng" | paste -sd ';')

# The settings the package takes: the installer property of every row of
# the table of settings. Each reaches orsanto-setup's check and write steps
# on a line of its own (wixl's variables cannot hold a line break, so the
# lines go into a copy of the .wxs), and any one given makes a re-run write
# the settings.
properties=($(orsanto_setting_properties "$ORSANTO_ROOT/core/settings_table.cpp"))
(( ${#properties[@]} > 0 )) || { orsanto_log "no settings found in core/settings_table.cpp"; exit 1; }
setting_lines="" settings_given=""
for property in "${properties[@]}"; do
  setting_lines+="&#10;$property=[$property]"
  settings_given+=" OR $property"
done
wxs=$(<"$ORSANTO_ROOT/tools/install/orsanto.wxs")
wxs=${wxs//"@SETTING_LINES@"/"$setting_lines"}
printf '%s\n' "${wxs//"@SETTINGS_GIVEN@"/"$settings_given"}" >"$stage/orsanto.wxs"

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
# upgrade or a repair would keep the older program. Every program's version
# goes in here as its version block states it (the older package's setup
# program has an older one), with its language and no file hash, which is
# only for unversioned files.
files=$(msiinfo export "$stage/package.msi" File | tail -n +4 | tr -d '\r' | cut -f1,3)
while IFS=$'\t' read -r key name; do
  name=${name#*|}  # the long name of a short|long pair
  [[ ${name,,} == *.exe || ${name,,} == *.dll ]] || continue
  block=$(program_version "$name") || exit 1
  IFS=$'\t' read -r file_version file_languages <<<"$block"
  query "UPDATE \`File\` SET \`Version\` = '$file_version', \`Language\` = '$file_languages' WHERE \`File\` = '$key'"
  query "DELETE FROM \`MsiFileHash\` WHERE \`File_\` = '$key'"
done <<<"$files"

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
  [KeepSettings]=$((1 | 0x400 | 0x800))
  [WriteSettings]=$((1 | 0x400 | 0x800))
  [SetRights]=$((1 | 0x400 | 0x800))
  [ForgetSettings]=$((1 | 0x40 | 0x200 | 0x400 | 0x800))
  [ProtectFolder]=$((1 | 0x400 | 0x800))
  [StartAgents]=$((1 | 0x40 | 0x200 | 0x400 | 0x800))
  [StartAgentsWithoutRollback]=$((1 | 0x40 | 0x400 | 0x800))
  [RemoveSettingsWithoutRollback]=$((1 | 0x40 | 0x400 | 0x800))
  [ForgetSettingsWithoutRollback]=$((1 | 0x40 | 0x400 | 0x800))
)
for step in "${!step_types[@]}"; do
  query "UPDATE \`CustomAction\` SET \`Type\` = ${step_types[$step]} WHERE \`Action\` = '$step'"
done

# Only the upgrade rules' findings pass from a user's elevated installation
# to the installer's own account. No setting and no folder does: where a
# deployment elevates a standard user's installation, that user could
# otherwise choose the program every session's agent starts. Administrators
# give them from an elevated prompt, as SYSTEM, or in a transform.
query "UPDATE \`Property\` SET \`Value\` = 'OLDERFOUND;NEWERFOUND' WHERE \`Property\` = 'SecureCustomProperties'"

# The package's own error message (wixl writes no Error rows): a failed
# step's reasons, shown by an interactive installation and written to the
# event log, not only 1603. setup_actions.cpp sends it.
query "INSERT INTO \`Error\` (\`Error\`, \`Message\`) VALUES (25000, 'Orsanto setup: [2]')"

# Signed last: any change to the package after this breaks the signature.
[[ -z $pfx ]] || sign "$stage/package.msi"
mv -f "$stage/package.msi" "$output"
signed=""
if [[ -n $pfx ]]; then
  signed=" (signed"
  [[ $no_timestamp -eq 1 ]] && signed+=", not timestamped" || signed+=", timestamped"
  [[ -z $ca ]] || signed+=", verified against $ca"
  signed+=")"
fi
orsanto_log "package: $output$signed"
