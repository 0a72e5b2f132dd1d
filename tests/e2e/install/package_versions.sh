#!/usr/bin/env bash
# The programs' versions in the package's File table come from the programs'
# own version blocks: the older package's setup program has the older
# version, its other programs the built one. The reader of version blocks
# reads programs and libraries, and turns away with a reason whatever has
# no block; a program without one packs nothing.
#   package_versions.sh BUILD_DIR VERSION PREVIOUS_VERSION
set -uo pipefail
build=$1 version=$2 previous=$3
root=$(cd "$(dirname "$0")/../../.." && pwd)
bin=$build/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
source "$root/scripts/lib.sh"

# The older package: packed as the older version from the same build, with
# the older setup program.
older=$build/test-packages/orsanto-agent-$previous-x64.msi
[[ -f $older ]] || { echo "FAIL: no package $older"; exit 1; }
rows=$(msiinfo export "$older" File | tail -n +4 | tr -d '\r' | awk -F'\t' '$3 ~ /\.exe$/ { print $3 "\t" $5 "\t" $6 }')
expected=$(for name in orsanto-agent.exe orsanto-check.exe orsanto-print.exe orsanto-sample-client.exe; do
             printf '%s\t%s.0\t0\n' "$name" "$version"
           done
           printf 'orsanto-setup.exe\t%s.0\t0\n' "$previous")
[[ $(sort <<<"$rows") == "$(sort <<<"$expected")" ]] ||
  fail "the older package's programs do not have their own versions:"$'\n'"$rows"

# What the reader makes of each file: its version and languages, or the
# reason it has none (and no Python traceback).
head -c 4096 "$bin/orsanto-agent.exe" >"$work/truncated.exe"
while IFS='|' read -r file want; do
  if got=$(orsanto_file_version "$file" 2>"$work/reason.txt"); then
    [[ $got == "$want" ]] || fail "$(basename "$file"): read '$got', expected '$want'"
  else
    grep -qF -- "$want" "$work/reason.txt" && ! grep -q Traceback "$work/reason.txt" ||
      fail "$(basename "$file"): expected '$want', the reader said: $(cat "$work/reason.txt")"
  fi
done <<EOF
$bin/orsanto-setup-previous.exe|$previous.0	0
$bin/orsanto-setup-actions.dll|$version.0	0
$bin/orsanto-minimal-client.exe|no version block
$root/scripts/lib.sh|not a Windows program or library
$work/truncated.exe|damaged
$work/missing.exe|No such file
EOF

# A program without a version block stops the package, which says which.
ORSANTO_BUILD_DIR=$build "$root/scripts/package.sh" --no-build --output "$work/unversioned.msi" \
  --setup "$bin/orsanto-minimal-client.exe" >"$work/output.txt" 2>&1 &&
  fail "a program without a version block was packed"
grep -q 'orsanto-setup.exe has no version block' "$work/output.txt" ||
  fail "package.sh does not say which program has no version block: $(cat "$work/output.txt")"
[[ -e $work/unversioned.msi ]] && fail "a program without a version block left a package"

if (( failures > 0 )); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "package versions: all checks passed"
