#!/bin/sh
# Runs a Windows program under Wine for ctest. Wine's background services (started on first
# need, for example for networking) inherit the output of the program that started them and
# outlive it: through files here, so they never hold ctest's pipes open.
# A Qt Test program (TULMO_QTEST_REPORT=1) writes its report into a file here, shown afterwards:
# with no console attached it would go to OutputDebugString. Z: is Wine's drive for /.
# A test given a prefix of the pool by ctest (resource "wineprefix") runs there, beside the
# others: the pool's prefixes are $WINEPREFIX-pool/<id>, made by scripts/test-windows.
if [ -n "${CTEST_RESOURCE_GROUP_0_WINEPREFIX:-}" ]; then
  id=${CTEST_RESOURCE_GROUP_0_WINEPREFIX#id:}
  id=${id%%,*}
  WINEPREFIX="$WINEPREFIX-pool/$id"
  export WINEPREFIX
fi
out=$(mktemp) && err=$(mktemp) && report=$(mktemp) || exit 125
if [ "${TULMO_QTEST_REPORT:-}" = 1 ]; then
  set -- "$@" -o "Z:$report,txt"
fi
/usr/lib/wine/wine64 "$@" </dev/null >"$out" 2>"$err"
rc=$?
cat "$out" "$report"
cat "$err" >&2
rm -f "$out" "$err" "$report"
exit $rc
