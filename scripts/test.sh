#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under Wine; ends
# with the ten slowest tests and the test phase's time, then CTest's summary.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
trap orsanto_cleanup EXIT

orsanto_install
orsanto_build
orsanto_start_display
orsanto_start_wine
orsanto_log "running the tests (Wine prefix $WINEPREFIX, display $DISPLAY)"
output="$ORSANTO_BUILD_DIR/ctest-output.txt"
started=$SECONDS
status=0
# No --preset here: the preset's binaryDir would win over --test-dir.
ctest --test-dir "$ORSANTO_BUILD_DIR" --output-on-failure -j1 --timeout 300 "$@" | tee "$output" || status=$?
orsanto_log "test phase: $((SECONDS - started)) s; the ten slowest tests:"
# "12/280 Test #34: Name ....   Passed   1.23 sec" -> "1.23 sec  Name  (Passed)"
sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) \.* *(\**[A-Za-z ]+[a-z]) +([0-9.]+) sec$/\3 sec  \1  (\2)/p' "$output" |
  sort -rn | head -10 >&2 || true  # head may end the pipe early
# CTest's own closing lines last, where readers of the run look for them.
grep -E '^[0-9]+% tests passed|^Total Test time' "$output" || true
exit $status
