#!/usr/bin/env bash
# Builds Talvrin and runs it under Wine on your display, with an optional
# file to open:
#   scripts/run.sh [-h | --help] [--] [FILE]
# Installs what is missing, then hands over to the run command itself, the
# Python program in launcher/; scripts/run.sh --help says what it does.
set -euo pipefail
# This script's folder without a dirname process: a later start counts
# its milliseconds.
here=${0%/*}
[[ $here != "$0" ]] || here=.
# shellcheck source=scripts/common.sh
. "$here/common.sh"
install_missing /usr/bin/xdpyinfo=x11-utils /usr/bin/xprop=x11-utils /usr/bin/python3=python3
# Debian's Python, alone (no PYTHON* setting, no site packages at all: it
# needs only the standard library), in UTF-8 mode: paths are what Linux
# holds, whatever the locale.
exec "$PYTHON" -E -s -S -X utf8 "$ROOT/launcher" "$@"
