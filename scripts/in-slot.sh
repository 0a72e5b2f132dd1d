#!/bin/sh
# Runs a test program in the test slot CTest handed it (its Wine prefix and
# display, see orsanto_start_slots in lib.sh); without one, in the caller's.
# CTest names the slot as CTEST_RESOURCE_GROUP_0_WINE="id:<slot>,slots:1".
slot=${CTEST_RESOURCE_GROUP_0_WINE:-}
if [ -n "$slot" ] && [ -n "${ORSANTO_SLOTS_DIR:-}" ]; then
  slot=${slot#id:}
  . "$ORSANTO_SLOTS_DIR/${slot%%,*}.env" || exit 1
fi
exec "$@"
