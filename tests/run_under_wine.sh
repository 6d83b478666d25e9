#!/usr/bin/env bash
# How CTest runs a Windows program (a test, or a test's listing): under
# Wine, with Wine's own error messages on, and, when the program does not
# end with 0, one line more that says how it ended and what state Wine's
# server was in. A program that Wine could not even start thus never fails
# with nothing to read.
#   run_under_wine.sh WINE PROGRAM [ARGUMENT...]
set -u
wine=$1
shift

# The commands run Wine with every message off; here its errors stay on
# (they are quiet when all is well), its notes of unfinished parts stay off.
WINEDEBUG=fixme-all "$wine" "$@"
status=$?
[ "$status" -eq 0 ] && exit 0

if [ "$status" -gt 128 ]; then
    how="was ended by signal $(kill -l "$((status - 128))" 2>/dev/null || echo "$((status - 128))")"
else
    how="ended with exit status $status"
fi
# Wine's server for this prefix, if one runs: a program started while it
# starts or stops may fail before it runs a line of its own.
server=$(ps -C wineserver -o pid=,etime=,args= 2>/dev/null | tr -s ' ' | paste -sd ';' -)
echo "run_under_wine: $(basename "$1") ${how} under $wine (WINEPREFIX=${WINEPREFIX:-unset};" \
    "wineserver processes: ${server:-none})" >&2
exit "$status"
