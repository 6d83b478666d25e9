#!/usr/bin/env bash
# A program that Wine cannot start, run as CTest runs every test program:
# it fails with Wine's own words and a line that says how it ended, never
# with nothing to read.
#   run_under_wine_test.sh EMULATOR...
# shellcheck source=tests/checks.sh
. "$(dirname "$0")/checks.sh"

"$@" "$work/no-such-program.exe" >"$work/out" 2>&1
code=$?
[[ "$code" -ne 0 ]] || fail "a program that does not exist ended with 0"
grep -q 'failed to open' "$work/out" || fail "Wine's own words are missing: $(cat "$work/out")"
grep -q "^run_under_wine: no-such-program.exe ended with exit status $code under .* its wineserver: pid " "$work/out" ||
    fail "no line that says how it ended and which server ran: $(cat "$work/out")"

finish "run under Wine: a program that cannot start says why"
