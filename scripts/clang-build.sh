#!/usr/bin/env bash
# Builds the agent and the tools a second time, with clang and lld for the
# same Windows target and the warnings of cmake/clang-warnings.cmake as
# errors (preset clang), and checks that this agent still loads user32 only
# on first use. Exits non-zero on any warning. Optional argument: the build
# folder (default build/clang).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/clang}
mkdir -p "$build"

fail() { echo "clang build: $*"; exit 1; }

if ! cmake --preset clang -S "$root" -B "$build" >"$build/configure.log" 2>&1; then
  cat "$build/configure.log"
  fail "configure failed"
fi
status=0
cmake --build "$build" --target orsanto-product -j2 >"$build/build.log" 2>&1 || status=$?
# Whatever the compiler, the linker or the resource compiler warned about,
# without make's progress lines.
if [[ $status -ne 0 ]] || grep -qi 'warning:' "$build/build.log"; then
  grep -vE '^\[ *[0-9]+%\] |^gmake\[[0-9]+\]: (Entering|Leaving)' "$build/build.log" || true
  fail "warnings or errors above (full log: $build/build.log)"
fi
echo "clang build: no warnings"

# The import table names what loads at start; user32 must be in the
# delay-load table only (see cmake/user32-delayed.def).
agent=$build/bin/orsanto-agent.exe
tables=$(llvm-readobj --coff-imports "$agent")
imported=$(awk '/^Import \{/ { top = 1; next } top && $1 == "Name:" { print tolower($2); top = 0 }' <<<"$tables")
delayed=$(awk '/^DelayImport \{/ { top = 1; next } top && $1 == "Name:" { print tolower($2); top = 0 }' <<<"$tables")
echo "imported at start: $(echo $imported)"
echo "delay-loaded: $(echo $delayed)"
if grep -qx 'user32.dll' <<<"$imported"; then
  fail "the agent imports user32.dll at start: a user32 function it calls is missing from cmake/user32-delayed.def"
fi
grep -qx 'user32.dll' <<<"$delayed" || fail "the agent does not delay-load user32.dll"
echo "clang build: user32 is delay-loaded"
