#!/usr/bin/env bash
# Builds Talvrin and runs it under Wine on your display, with an optional
# file to open: scripts/run.sh [FILE]
# The program saves beside its executable, so it runs from a directory of
# yours: TALVRIN_HOME, or ~/Talvrin when that is not set. Only the copy of
# talvrin.exe there is replaced; nothing else in it is touched.
set -euo pipefail
. "$(dirname "$0")/common.sh"

if [ $# -gt 1 ]; then
    echo "usage: scripts/run.sh [FILE]" >&2
    exit 2
fi
if [ -z "${DISPLAY:-}" ]; then
    echo "run.sh: no display (DISPLAY is not set): Talvrin is a window and needs an X display." >&2
    echo "Start it from a desktop session, or run the tests with scripts/test.sh, which bring their own." >&2
    exit 1
fi

need_build_tools /usr/bin/xdpyinfo=x11-utils /usr/bin/xprop=x11-utils
if ! timeout 10 xdpyinfo >/dev/null 2>&1; then
    echo "run.sh: the display $DISPLAY does not answer: Talvrin is a window and needs a working X display." >&2
    exit 1
fi
# The notes go beside the program: a directory that cannot hold them is
# said at once, before anything is built.
home="${TALVRIN_HOME:-$HOME/Talvrin}"
if [ -e "$home" ] && [ ! -d "$home" ]; then
    echo "run.sh: $home cannot hold your notes: it is a file, not a directory (set TALVRIN_HOME to a directory)." >&2
    exit 1
fi
if ! reason=$(mkdir -p -- "$home" 2>&1); then
    echo "run.sh: $home cannot hold your notes: it cannot be made (${reason##*: })." >&2
    exit 1
fi
if ! probe=$(mktemp "$home/.talvrin-write-test.XXXXXX" 2>/dev/null) || ! rm -f -- "$probe"; then
    echo "run.sh: $home cannot hold your notes: a file cannot be created in it." >&2
    exit 1
fi
home=$(cd "$home" && pwd)
if [ $# -eq 1 ] && [ ! -e "$1" ]; then
    echo "run.sh: warning: $1 does not exist; Talvrin starts with an empty text." >&2
fi

# A prefix of its own, apart from the tests'.
prefix="$BUILD/run-prefix"
if [ -f "$prefix/system.reg" ]; then
    echo "Building talvrin.exe in $BUILD"
else
    echo "Building talvrin.exe in $BUILD, then making a Wine prefix for it (the first time only: about 20 s)"
fi
configure_and_build --target talvrin >/dev/null
cp "$BUILD/bin/talvrin.exe" "$home/talvrin.exe.new"
mv -f "$home/talvrin.exe.new" "$home/talvrin.exe"

# The display's own resource database when it has one, else one of ours.
if ! xprop -root RESOURCE_MANAGER 2>/dev/null | grep -q '='; then
    use_x_resources
fi
start_wine "$prefix"
trap stop_wine EXIT

args=()
if [ $# -eq 1 ]; then
    # Wine sees the Linux file system as drive Z:.
    args+=("$(run_wine winepath -w "$1" 2>/dev/null)")
fi
before=$(ls -A "$home")
echo "Talvrin saves into $home (set TALVRIN_HOME to choose another directory)."
run_wine "$home/talvrin.exe" "${args[@]}" || true

# The program never replaces a file, so every new name there is a save.
saved=0
while IFS= read -r name; do
    if ! grep -qxF -- "$name" <<<"$before"; then
        echo "Saved: $home/$name"
        saved=1
    fi
done < <(ls -A "$home")
[ "$saved" -eq 1 ] || echo "Saved nothing (the text was empty, or the save failed)."
