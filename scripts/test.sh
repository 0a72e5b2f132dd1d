#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under Wine, side by
# side in ORSANTO_TEST_SLOTS test slots (1: one test at a time); ends with the
# ten slowest tests and the test phase's time, then CTest's summary.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
trap orsanto_cleanup EXIT

orsanto_install
orsanto_build
slots=${ORSANTO_TEST_SLOTS:-4}
[[ $slots =~ ^[1-9][0-9]*$ ]] || { orsanto_log "ORSANTO_TEST_SLOTS must be a whole number from 1"; exit 2; }
orsanto_start_slots "$slots"
orsanto_log "running the tests in $slots slot(s) ($ORSANTO_SLOTS_DIR)"
output="$ORSANTO_BUILD_DIR/ctest-output.txt"
started=$SECONDS
status=0
# No --preset here: the preset's binaryDir would win over --test-dir.
ctest --test-dir "$ORSANTO_BUILD_DIR" --output-on-failure --timeout 300 \
  -j "$slots" --resource-spec-file "$ORSANTO_SLOTS_DIR/resources.json" "$@" | tee "$output" || status=$?
orsanto_log "test phase: $((SECONDS - started)) s; the ten slowest tests:"
# "12/280 Test #34: Name ....   Passed   1.23 sec" -> "1.23 sec  Name  (Passed)"
sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) \.* *(\**[A-Za-z ]+[a-z]) +([0-9.]+) sec$/\3 sec  \1  (\2)/p' "$output" |
  sort -rn | head -10 >&2 || true  # head may end the pipe early
# CTest's own closing lines last, where readers of the run look for them.
grep -E '^[0-9]+% tests passed|^Total Test time' "$output" || true
exit $status
