#!/usr/bin/env bash
# How CTest runs a Windows program (a test, or a test's listing): under
# Wine, with Wine's own error messages on and the address space laid out
# alike at every start, and, when the program does not end with 0, one line
# more that says how it ended and which Wine servers ran. A program that
# Wine could not even start thus never fails with nothing to read.
#   run_under_wine.sh WINE PROGRAM [ARGUMENT...]
set -u
# shellcheck source=scripts/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
WINE=$1
shift

# The commands run Wine with every message off; here its errors stay on
# (they are quiet when all is well), its notes of unfinished parts stay off.
WINEDEBUG=fixme-all run_wine "$@"
status=$?
[[ "$status" -eq 0 ]] && exit 0

if [[ "$status" -gt 128 ]]; then
    how="was ended by signal $(kill -l "$((status - 128))" 2>/dev/null || echo "$((status - 128))")"
else
    how="ended with exit status $status"
fi
# The prefix's server, if one runs, and for how long: a program started
# while its server starts or stops may fail before it runs a line of its own.
server=none
if pid=$(prefix_server "${WINEPREFIX:-}"); then
    server="pid $pid, running for $(ps -o etime= -p "$pid" | tr -d ' ')"
fi
echo "run_under_wine: $(basename "$1") ${how} under $WINE (WINEPREFIX=${WINEPREFIX:-unset}; its wineserver: $server)" >&2
exit "$status"
