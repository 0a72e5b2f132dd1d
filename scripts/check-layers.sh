#!/usr/bin/env bash
# Fails when an include runs up a layer: core/ includes nothing of job/ or
# agent/, job/ nothing of agent/; printer_side/ (the printer side's half of
# the hand-off) stands on core/ alone and no layer of the agent includes it.
# Run by the tests as LayerIncludes.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
check() {  # folder, then the folders it must not include
  local folder=$1; shift
  local above
  for above in "$@"; do
    if grep -nE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]${above}/" "$folder"/*.h "$folder"/*.cpp; then
      echo "$folder/ must not include $above/" >&2
      status=1
    fi
  done
}
check core job agent printer_side
check job agent printer_side
check agent printer_side
check printer_side job agent support tools bench tests
[[ $status -eq 0 ]] && echo "layers: includes run one way"
exit $status
