#!/bin/sh
# Runs a Windows program under Wine for ctest. Wine's background services (started on first
# need, for example for networking) inherit the output of the program that started them and
# outlive it: through files here, so they never hold ctest's pipes open.
out=$(mktemp) && err=$(mktemp) || exit 125
/usr/lib/wine/wine64 "$@" </dev/null >"$out" 2>"$err"
rc=$?
cat "$out"
cat "$err" >&2
rm -f "$out" "$err"
exit $rc
