#!/usr/bin/env bash
# Builds Talvrin and runs it under Wine on your display, with an optional
# file to open: scripts/run.sh [FILE]
# The program saves beside its executable, so it runs from a directory of
# yours: TALVRIN_HOME, or ~/Talvrin when that is not set. Only the copy of
# talvrin.exe there is replaced; nothing else in it is touched.
# Several runs may be open at once: each window saves its own text when it
# is closed, and each run names only a save that it knows its own window
# wrote. A run ended from outside (its terminal closing, SIGHUP, SIGTERM,
# SIGINT) closes its window as the close box does, waits for the save and
# reports it.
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

need_build_tools /usr/bin/xdpyinfo=x11-utils /usr/bin/xprop=x11-utils /usr/bin/python3=python3
if ! timeout 10 xdpyinfo >/dev/null 2>&1; then
    echo "run.sh: the display $DISPLAY does not answer: Talvrin is a window and needs a working X display." >&2
    echo "Start it from a terminal of your desktop session, which sets DISPLAY for you (over ssh: ssh -X), or run the tests with scripts/test.sh, which bring their own." >&2
    exit 1
fi

# The first component of an absolute path that Windows cannot name: one
# that holds a character Windows forbids in a name, or ends in a dot or a
# space (Windows drops those). Fails when there is none.
unwindows_component() {
    local part parts
    IFS=/ read -r -a parts <<<"$1"
    for part in "${parts[@]}"; do
        if [[ $part == *[\?\*\<\>\|\"\\:]* || $part == *[.\ ] ]]; then
            printf '%s\n' "$part"
            return 0
        fi
    done
    return 1
}

# The most UTF-16 units that the program's directory may have, as Windows
# sees it (Z: and the path, with its final backslash): the save's path,
# that directory and a 25-unit name, must fit Windows' 260.
LONGEST_HOME=234

# The notes go beside the program: a directory that cannot hold them is
# said at once, before anything is made or built.
home="${TALVRIN_HOME:-$HOME/Talvrin}"
# Absolute from here on, so that no command takes its name for an option.
case $home in
    /*) ;;
    *) home="$PWD/$home" ;;
esac
cannot_hold() {
    echo "run.sh: $home cannot hold your notes: $*." >&2
    exit 1
}
if [ -L "$home" ] && [ ! -e "$home" ]; then
    cannot_hold "it is a symbolic link to $(readlink -- "$home"), which does not exist"
fi
if [ -e "$home" ] && [ ! -d "$home" ]; then
    cannot_hold "it is a file, not a directory (set TALVRIN_HOME to a directory)"
fi
# Where it really is, links followed: the program runs from there.
real_home=$(realpath -m -- "$home")
if part=$(unwindows_component "$real_home"); then
    cannot_hold "Windows cannot name \"$part\" (a name may not hold \\ / : * ? \" < > | nor end in a dot or a space)"
fi
windows_home="Z:${real_home//\//\\}\\"
units=$(($(printf '%s' "$windows_home" | iconv -f UTF-8 -t UTF-16LE 2>/dev/null | wc -c) / 2))
if [ "$units" -gt "$LONGEST_HOME" ]; then
    cannot_hold "as Windows sees it, $windows_home has $units characters (UTF-16 units), and Talvrin can save only into a folder of at most $LONGEST_HOME"
fi
if ! reason=$(mkdir -p -- "$home" 2>&1); then
    cannot_hold "it cannot be made (${reason##*: })"
fi
if ! probe=$(mktemp "$home/.talvrin-write-test.XXXXXX" 2>/dev/null) || ! rm -f -- "$probe"; then
    cannot_hold "a file cannot be created in it"
fi
# Made now, with no links in what was made, so it is where it really is.
home=$real_home

if [ $# -eq 1 ]; then
    if [ ! -e "$1" ]; then
        echo "run.sh: warning: $1 does not exist; Talvrin starts with an empty text." >&2
    elif [ -d "$1" ]; then
        echo "run.sh: warning: $1 is a directory, not a file; Talvrin starts with an empty text." >&2
    elif ! iconv -f UTF-8 -t UTF-8 -- "$1" >/dev/null 2>&1 ||
        [[ "$(head -c 2 -- "$1" | od -An -tx1 | tr -d ' ')" =~ ^(fffe|feff)$ ]]; then
        echo "run.sh: warning: $1 is not UTF-8 (Shift_JIS or UTF-16, say): Talvrin reads UTF-8 only, so its text will show garbled." >&2
    fi
    file=$(realpath -m -s -- "$1")
fi

# A prefix of its own, apart from the tests' (TALVRIN_PREFIX names another).
prefix="${TALVRIN_PREFIX:-$BUILD/run-prefix}"
# One run at a time builds, copies the program and makes the prefix: runs
# started together take turns here.
mkdir -p "$BUILD"
exec {build_lock}>"$BUILD/run.lock"
if ! flock -n "$build_lock"; then
    echo "Waiting for another run to finish building in $BUILD"
    flock "$build_lock"
fi
if [ -f "$prefix/system.reg" ]; then
    echo "Building talvrin.exe in $BUILD"
else
    echo "Building talvrin.exe in $BUILD, then making a Wine prefix for it (the first time only: about 25 s)"
fi
configure_and_build --target talvrin >/dev/null
copy=$(mktemp "$home/.talvrin.exe.XXXXXX")
if ! { cp "$BUILD/bin/talvrin.exe" "$copy" && chmod 644 "$copy" && mv -f "$copy" "$home/talvrin.exe"; }; then
    rm -f -- "$copy"
    exit 1
fi
# The display's own resource database when it has one, else one of ours.
if ! xprop -root RESOURCE_MANAGER 2>/dev/null | grep -q '='; then
    use_x_resources
fi
use_prefix "$prefix"
# Closed before any Wine program starts, which would keep it open.
exec {build_lock}>&-
# No persistent server: the prefix's server ends by itself a few seconds
# after the last program in it, and no run ever stops it under another
# run's window.

alive() { [ -n "$1" ] && kill -0 "$1" 2>/dev/null; }
# The save names in the home, one a line.
saves() { find "$home" -maxdepth 1 -type f -regextype posix-extended \
    -regex '.*/[^/]+_[0-9]{8}_[0-9]{6}(_[0-9]+)?\.txt' -printf '%f\n' | sort; }

# This run's own files, removed when it ends: the program's Wine trace and
# a link to FILE when Windows cannot open FILE's own name.
own=$(mktemp -d "${XDG_RUNTIME_DIR:-/tmp}/talvrin-run.XXXXXX")
trap 'rm -rf -- "$own"' EXIT
log="$own/wine.log"
args=()
if [ -n "${file:-}" ]; then
    opened=$file
    if unwindows_component "$file" >/dev/null; then
        # The program only reads FILE: through a link of a name that
        # Windows can open, it reads the same text.
        name=$(basename -- "$file" | tr '\\?*<>|":' '_________' | sed 's/[. ]*$//')
        opened="$own/${name:-file}"
        ln -s -- "$file" "$opened"
    fi
    # Wine sees the Linux file system as drive Z:.
    args+=("Z:${opened//\//\\}")
fi

echo "Talvrin saves into $home (set TALVRIN_HOME to choose another directory)."
before=$(saves)
# A session of its own: the terminal's signals reach this command, which
# closes the window as the close box would, and never the program. Wine
# traces the program's file creations into its log, which names the file
# that its save made: a run names only a save that it knows its own window
# wrote, whatever other windows save into the same directory meanwhile.
WINEDEBUG=-all,trace+file setsid "${NO_ASLR[@]}" "$WINE" "$home/talvrin.exe" "${args[@]}" \
    </dev/null >"$log" 2>&1 &
program=$!

signalled=0
close_window() {
    signalled=1
    echo "run.sh: closing the window, which saves its text" >&2 || true
    # Until the window is there to close, or the program has ended.
    until python3 "$ROOT/scripts/close_window.py" "$program" 2>/dev/null; do
        alive "$program" || return 0
        sleep 0.2
    done
}
trap close_window HUP TERM INT
# A signal ends the wait, not the program: wait again, for its status.
while :; do
    signalled=0
    status=0
    wait "$program" || status=$?
    [ "$signalled" -eq 1 ] && [ "$status" -gt 128 ] || break
done
trap - HUP TERM INT
set +e # the terminal may be gone: what follows is said where it can be

# What Wine itself said, its trace aside.
grep -v ':trace:' "$log" >&2
ended_badly=
if [ "$status" -gt 128 ]; then
    ended_badly="Talvrin ended without its window's close (killed by SIG$(kill -l "$((status - 128))" 2>/dev/null))"
elif [ "$status" -ne 0 ]; then
    ended_badly="Talvrin ended without its window's close (exit status $status)"
fi
saved=$(python3 "$ROOT/scripts/own_save.py" "$log" "$windows_home")
case $? in
    0)
        if [ ! -f "$home/$saved" ] || grep -qxF -- "$saved" <<<"$before"; then
            echo "Saved nothing: the save to $home/$saved failed."
        elif [[ $saved == *_99.txt ]]; then
            # The last number is tried also when every name was taken.
            echo "Saved by this window or another (cannot tell which): $home/$saved"
        else
            echo "Saved: $home/$saved"
        fi
        ;;
    3)
        if [ -n "$ended_badly" ]; then
            echo "run.sh: $ended_badly: its text was not saved." >&2
            exit 1
        fi
        echo "Saved nothing (the text was empty)."
        ;;
    *)
        # No trace to go by: every new save may be another window's.
        new=$(comm -13 <(echo "$before") <(saves))
        if [ -z "$new" ]; then
            echo "Saved nothing (the text was empty, or the save failed)."
        fi
        while IFS= read -r name; do
            [ -z "$name" ] || echo "Saved by this window or another (cannot tell which): $home/$name"
        done <<<"$new"
        ;;
esac
if [ -n "$ended_badly" ]; then
    echo "run.sh: $ended_badly." >&2
    exit 1
fi
exit 0
