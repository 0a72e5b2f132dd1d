#!/usr/bin/env bash
# Static analysis of the agent's sources and of orsanto-setup with the
# printer-side library it uses (it runs as SYSTEM during installations):
# cppcheck and clang-tidy (bug-prone, CERT and concurrency checks, see
# .clang-tidy) against the MinGW target's headers, each source compiled as
# the build compiles it (its compile_commands.json). Exits non-zero on any
# finding. Optional argument: the configured build folder (default
# $ORSANTO_BUILD_DIR, else build/mingw).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${ORSANTO_BUILD_DIR:-$root/build/mingw}}
cd "$root"

[[ -f $build/compile_commands.json ]] || { echo "analysis: no $build/compile_commands.json: configure the build first"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The analysed sources, each once (tools/install's are built into several
# programs).
jq --arg root "$root/" '
  [ .[] | select(.file | startswith($root) and
                 (ltrimstr($root) | test("^(core|job|agent|printer_side|tools/install)/[^/]+\\.cpp$"))) ]
  | unique_by(.file)' "$build/compile_commands.json" >"$work/compile_commands.json"
count=$(jq length "$work/compile_commands.json")
[[ $count -gt 0 ]] || { echo "analysis: $build was not configured from $root"; exit 1; }

# cppcheck takes a shell-quoted define (-DX=L\"a\") as it is written and gives
# up on that source, so it reads the commands unquoted; _WIN32 is the
# compiler's own, which the commands do not list. Whatever it says (a
# finding, or a source it gave up on) fails the analysis.
jq 'map(.command |= gsub("\\\\\""; "\""))' "$work/compile_commands.json" >"$work/cppcheck.json"
status=0
cppcheck --project="$work/cppcheck.json" -D_WIN32 --enable=warning,performance,portability --inline-suppr \
  --error-exitcode=1 --quiet >"$work/cppcheck.txt" 2>&1 || status=$?
if [[ $status -ne 0 || -s $work/cppcheck.txt ]]; then
  cat "$work/cppcheck.txt"
  echo "cppcheck: findings above"
  exit 1
fi
echo "cppcheck: no findings ($count sources)"

# clang-tidy reads the MinGW compiler's command and needs that compiler's
# target and C++ headers named.
gcc_version=$(x86_64-w64-mingw32-g++-posix -dumpversion)
gcc_include=/usr/lib/gcc/x86_64-w64-mingw32/$gcc_version
[[ -d $gcc_include ]] || gcc_include=/usr/lib/gcc/x86_64-w64-mingw32/${gcc_version%%-*}-posix
extra=(--extra-arg=--target=x86_64-w64-mingw32
       "--extra-arg=-isystem$gcc_include/include/c++" "--extra-arg=-isystem$gcc_include/include/c++/x86_64-w64-mingw32"
       --extra-arg=-isystem/usr/x86_64-w64-mingw32/include)
# clang-tidy's own exit code counts findings as errors; the report decides.
jq -r '.[].file' "$work/compile_commands.json" |
  xargs -P 2 -I{} clang-tidy --quiet -p "$work" "${extra[@]}" {} >"$work/report" 2>/dev/null || true
if grep -q 'warning:\|error:' "$work/report"; then
  cat "$work/report"
  echo "clang-tidy: findings above"
  exit 1
fi
echo "clang-tidy: no findings"
