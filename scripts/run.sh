#!/usr/bin/env bash
# Builds Talvrin and runs it under Wine on your display, with an optional
# file to open: scripts/run.sh [FILE]
set -euo pipefail
. "$(dirname "$0")/common.sh"

if [ -z "${DISPLAY:-}" ]; then
    echo "run.sh: no display (DISPLAY is not set): Talvrin is a window and needs an X display." >&2
    echo "Start it from a desktop session, or run the tests with scripts/test.sh, which bring their own." >&2
    exit 1
fi
if [ $# -gt 1 ]; then
    echo "usage: scripts/run.sh [FILE]" >&2
    exit 2
fi

need_build_tools
configure_and_build --target talvrin >/dev/null
start_wine
trap stop_wine EXIT

args=()
if [ $# -eq 1 ]; then
    # Wine sees the Linux file system as drive Z:.
    args+=("$(WINEDEBUG=-all "$WINE" winepath -w "$1" 2>/dev/null)")
fi
echo "Saved files go beside the executable: $BUILD/bin/"
"$WINE" "$BUILD/bin/talvrin.exe" "${args[@]}"
