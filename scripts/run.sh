#!/usr/bin/env bash
# Builds Talvrin and runs it under Wine on your display, with an optional
# file to open:
#   scripts/run.sh [-h | --help] [--] [FILE]
# Hands over to the run command itself, the Python program in launcher/;
# scripts/run.sh --help says what it does.
#
# It reads the shared set-up only when what it needs itself is missing,
# and starts the set-up's look (see run_setup.sh) beside the run command's
# own start, which takes its findings from descriptor 3: a later start
# shows its window nearly as soon as a bare Wine start
# (docs/measurements.md).
set -euo pipefail
# This script's folder without a dirname process.
here=${0%/*}
[[ $here != "$0" ]] || here=.
# shellcheck source=scripts/python.sh
. "$here/python.sh"
needed=("$PYTHON=python3" /usr/bin/xprop=x11-utils)
for need in "${needed[@]}"; do
    if [[ ! -e ${need%%=*} ]]; then
        # shellcheck source=scripts/common.sh
        . "$here/common.sh"
        install_missing "${needed[@]}"
        break
    fi
done
# Debian's Python, alone (no PYTHON* setting, no site packages at all: it
# needs only the standard library), in UTF-8 mode: paths are what Linux
# holds, whatever the locale. Its entry is a file, not the launcher/
# package, whose start would go through runpy.
exec "$PYTHON" -E -s -S -X utf8 "$here/../launcher/__main__.py" --looked-on-3 "$@" \
    3< <(exec bash "$here/run_setup.sh" --look /dev/fd/4 4>&1 >/dev/null 2>&1 </dev/null)
