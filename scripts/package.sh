#!/usr/bin/env bash
# Builds the Windows Installer package of the agent from
# tools/install/orsanto.wxs with wixl: build/mingw/orsanto-agent-<version>-x64.msi.
#   scripts/package.sh [--version X.Y.Z] [--output FILE] [--no-build]
# The version is the project's (CMakeLists.txt, project(VERSION)) unless
# given; the build folder is ORSANTO_BUILD_DIR (default build/mingw).
# --no-build packs what is built already (the orsanto-package target uses it).
set -euo pipefail
source "$(dirname "$0")/lib.sh"

usage() { sed -n '2,7s/^# \{0,1\}//p' "$0" >&2; exit 1; }

version="" output="" build=1
while [[ $# -gt 0 ]]; do
  case $1 in
    --version) [[ $# -ge 2 ]] || usage; version=$2; shift 2 ;;
    --output) [[ $# -ge 2 ]] || usage; output=$2; shift 2 ;;
    --no-build) build=0; shift ;;
    *) usage ;;
  esac
done

if [[ $build -eq 1 ]]; then
  orsanto_install
  orsanto_build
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
major=${BASH_REMATCH[1]} minor=${BASH_REMATCH[2]} build_number=${BASH_REMATCH[3]}
# The first version above this one, for the package's upgrade range.
if (( build_number < 65535 )); then next=$major.$minor.$((build_number + 1))
elif (( minor < 255 )); then next=$major.$((minor + 1)).0
else next=$((major + 1)).0.0; fi
output=${output:-$ORSANTO_BUILD_DIR/orsanto-agent-$version-x64.msi}

# The files go in as named in the .wxs, from a folder of their own (wixl
# finds them relative to the folder it runs in).
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
for program in orsanto-agent.exe orsanto-check.exe orsanto-print.exe orsanto-sample-client.exe orsanto-setup.exe; do
  [[ -f $ORSANTO_BIN/$program ]] || { orsanto_log "$ORSANTO_BIN/$program is missing: build first"; exit 1; }
  cp "$ORSANTO_BIN/$program" "$stage/"
done
cp "$ORSANTO_ROOT/resources/orst.lng" "$stage/"

mkdir -p "$(dirname "$output")"
output=$(cd "$(dirname "$output")" && pwd)/$(basename "$output")
# wixl only warns of what it does not support (an attribute, a kind of
# custom action) and leaves it out: any warning fails the package.
(cd "$stage" && wixl -a x64 -D "Version=$version" -D "NextVersion=$next" -o package.msi \
  "$ORSANTO_ROOT/tools/install/orsanto.wxs" 2>"$stage/wixl.log")
if grep -q 'WARNING\|CRITICAL' "$stage/wixl.log"; then
  cat "$stage/wixl.log" >&2
  orsanto_log "wixl left out part of tools/install/orsanto.wxs (see above)"
  exit 1
fi
# wixl leaves the File table's Version empty, and an installer keeps a
# versioned file on disk rather than copy an unversioned one over it: an
# upgrade would keep the older agent. The agent's version goes in here.
msibuild "$stage/package.msi" -q \
  "UPDATE \`File\` SET \`Version\` = '$built_version.0' WHERE \`File\` = 'AgentExe'"
mv -f "$stage/package.msi" "$output"
orsanto_log "package: $output"
