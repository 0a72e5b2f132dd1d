#!/usr/bin/env bash
# Fails when an include runs up a layer: core/ includes nothing of job/ or
# agent/, job/ nothing of agent/. Run by the tests as LayerIncludes.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
check() {  # folder, then the folders it must not include
  local folder=$1; shift
  local above
  for above in "$@"; do
    if grep -nE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]${above}/" "$folder"/*.h "$folder"/*.cpp; then
      echo "$folder/ includes $above/ (above it)" >&2
      status=1
    fi
  done
}
check core job agent
check job agent
[[ $status -eq 0 ]] && echo "layers: includes run one way"
exit $status
