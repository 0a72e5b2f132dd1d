#!/usr/bin/env bash
# The compiler keeps includes running one way: each layer's library and each
# program sees only the headers of its own layer and of what it links
# (cmake/include-roots.cmake). What walks around that is an include by a
# path of its own, relative ("../job/x.h") or absolute: this script fails on
# those in the product, support/ and tools/. Run by the tests as LayerIncludes.
set -euo pipefail
cd "$(dirname "$0")/.."

folders=(core printer_side job agent support tools)
# A quoted or angled include whose path climbs (..) or starts at a root
# (/x, \x, C:).
pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^">]*\.\.[/\\]|[/\\]|[A-Za-z]:)'
if grep -rnE --include='*.h' --include='*.c' --include='*.cpp' "$pattern" "${folders[@]}"; then
  echo "includes are written from the root (\"core/text.h\"), not by a path of their own" >&2
  exit 1
fi
echo "layers: no include walks around the include roots"
