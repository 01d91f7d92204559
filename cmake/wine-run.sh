#!/bin/sh
# Runs a Windows program under Wine for ctest. Wine's background services (started on first
# need, for example for networking) inherit the output of the program that started them and
# outlive it: through files here, so they never hold ctest's pipes open.
# A Qt Test program (TULMO_QTEST_REPORT=1) writes its report into a file here, shown afterwards:
# with no console attached it would go to OutputDebugString. Z: is Wine's drive for /.
# The end-to-end tests' program, whose agents take the session-wide mutex, runs in the first
# free prefix of the pool beside the build's own ($WINEPREFIX-pool/<id>, made by
# scripts/test-windows), held through a lock on fd 8 until it ends; Wine's programs don't get
# that descriptor, so a Wine service that outlives the test never keeps the prefix taken.
if [ "${1##*/}" = e2e_tests.exe ]; then
  if [ ! -d "$WINEPREFIX-pool" ]; then
    echo "no pool of Wine prefixes at $WINEPREFIX-pool (scripts/test-windows makes it)" >&2
    exit 125
  fi
  while [ "${taken:-}" != 1 ]; do
    for dir in "$WINEPREFIX"-pool/*/; do
      dir=${dir%/}
      exec 8>"$dir.lock"
      if flock -n 8; then
        WINEPREFIX="$dir" taken=1
        break
      fi
    done
    [ "${taken:-}" = 1 ] || sleep 0.2
  done
  export WINEPREFIX
fi
out=$(mktemp) && err=$(mktemp) && report=$(mktemp) || exit 125
if [ "${TULMO_QTEST_REPORT:-}" = 1 ]; then
  set -- "$@" -o "Z:$report,txt"
fi
/usr/lib/wine/wine64 "$@" </dev/null >"$out" 2>"$err" 8>&-
rc=$?
cat "$out" "$report"
cat "$err" >&2
rm -f "$out" "$err" "$report"
exit $rc
