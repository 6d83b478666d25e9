#!/usr/bin/env bash
# Builds Talvrin and runs it under Wine on your display, with an optional
# file to open: scripts/run.sh [FILE]
# The program saves beside its executable, so it runs from a directory of
# yours: TALVRIN_HOME, or ~/Talvrin when that is not set. Only the copy of
# talvrin.exe there is replaced; nothing else in it is touched.
# Several runs may be open at once: each window saves its own text when it
# is closed, and each run names only a save that it knows its own window
# made and wrote whole, and says so when the save failed. A run ended
# from outside (its terminal closing, SIGHUP, SIGTERM,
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

# A path as this command shows it: as it is, or quoted as the shell would
# write it when it is not UTF-8 or holds a control character (a line
# break, say), so that every message stays one line that can be read.
shown() {
    if is_utf8 "$1" && ! has_control "$1"; then
        printf '%s\n' "$1"
    else
        printf '%q\n' "$1"
    fi
}
# True when a text is well-formed UTF-8, as Windows' Unicode names need.
is_utf8() {
    printf '%s' "$1" | iconv -f UTF-8 -t UTF-16LE >/dev/null 2>&1
}
# True when a text holds a control character, U+0001 to U+001F.
CONTROLS=$'\001\002\003\004\005\006\007\010\011\012\013\014\015\016\017\020\021\022\023\024\025\026\027\030\031\032\033\034\035\036\037'
has_control() {
    [[ $1 == *[$CONTROLS]* ]]
}
# Sets the variable NAME to the one path that a command prints, whole:
# $(...) alone would drop the line breaks that end it.
#   path_into NAME COMMAND [ARGUMENT...]
path_into() {
    local -n into=$1
    shift
    local path
    path=$("$@" && echo x) || return 1
    into=${path%$'\n'x}
}

# Why Windows cannot name an absolute path, as a clause; fails when it
# can. Its text must be Unicode (here, UTF-8), and no name in it may hold
# a character that Windows forbids in a name, the control characters
# among them, nor end in a dot or a space (Windows drops those).
unwindows_reason() {
    if ! is_utf8 "$1"; then
        echo "Windows cannot name it: its path is not UTF-8 text"
        return 0
    fi
    local rest=${1#/} part
    while :; do
        part=${rest%%/*}
        if [[ $part == *[\?\*\<\>\|\"\\:]* || $part == *[.\ ] ]] || has_control "$part"; then
            echo "Windows cannot name \"$(shown "$part")\" (a name may not hold \\ / : * ? \" < > | or a control character such as a tab or a line break, nor end in a dot or a space)"
            return 0
        fi
        [[ $rest == */* ]] || return 1
        rest=${rest#*/}
    done
}

# The most UTF-16 units that the program's directory may have, as Windows
# sees it (Z: and the path, with its final backslash): the save's path,
# that directory and a name of at most 28 units (five of the text, the
# time, the _2 to _99 of a copy, .txt), must fit Windows' 260 with the
# zero that ends it.
LONGEST_HOME=231

# The notes go beside the program: a directory that cannot hold them is
# said at once, before anything is made or built.
home="${TALVRIN_HOME:-$HOME/Talvrin}"
# Absolute from here on, so that no command takes its name for an option.
case $home in
    /*) ;;
    *) home="$PWD/$home" ;;
esac
cannot_hold() {
    echo "run.sh: $(shown "$home") cannot hold your notes: $*." >&2
    exit 1
}
if [ -L "$home" ] && [ ! -e "$home" ]; then
    path_into target readlink -- "$home"
    cannot_hold "it is a symbolic link to $(shown "$target"), which does not exist"
fi
if [ -e "$home" ] && [ ! -d "$home" ]; then
    cannot_hold "it is a file, not a directory (set TALVRIN_HOME to a directory)"
fi
# Where it really is, links followed: the program runs from there.
path_into real_home realpath -m -- "$home"
if reason=$(unwindows_reason "$real_home"); then
    cannot_hold "$reason"
fi
windows_home="Z:${real_home//\//\\}\\"
units=$(($(printf '%s' "$windows_home" | iconv -f UTF-8 -t UTF-16LE | wc -c) / 2))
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

# FILE, when given, is looked at before anything is built: what Talvrin
# would not show of it, or show garbled, is said in one line. Only a
# regular file that can be read is opened.
if [ $# -eq 1 ]; then
    path_into file realpath -m -s -- "$1"
    warn() {
        echo "run.sh: warning: $(shown "$1") $2" >&2
    }
    IFS=$'\t' read -r verdict detail < <("$PYTHON" "$ROOT/scripts/check_file.py" "$file") || true
    case $verdict in
        missing) warn "$1" "does not exist; Talvrin starts with an empty text." ;;
        directory) warn "$1" "is a directory, not a file; Talvrin starts with an empty text." ;;
        special) warn "$1" "is not a regular file (a pipe or a device, say); Talvrin starts with an empty text." ;;
        unreadable) warn "$1" "cannot be read ($detail); Talvrin starts with an empty text." ;;
        large) warn "$1" "is 2 GiB or more, which Talvrin does not open; it starts with an empty text." ;;
        not-utf8) warn "$1" "is not UTF-8 (Shift_JIS or UTF-16, say): Talvrin reads UTF-8 only, so its text will show garbled." ;;
        zero) warn "$1" "holds a zero byte at byte $detail (UTF-16 text without a byte order mark does, say): Talvrin shows its text only up to there." ;;
    esac
    case $verdict in
        missing | directory | special | unreadable | large) file= ;;
    esac
fi

# A prefix of its own, apart from the tests' (TALVRIN_PREFIX names another).
prefix="${TALVRIN_PREFIX:-$BUILD/run-prefix}"
# One run at a time builds, copies the program and makes the prefix: runs
# started together take turns here.
[ -d "$BUILD" ] || mkdir -p "$BUILD"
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
if ! built=$(build_configured talvrin 2>&1); then
    printf '%s\n' "$built" >&2
    echo "run.sh: talvrin.exe could not be built in $BUILD." >&2
    exit 1
fi
# A copy that is the build already stays; another is replaced in one step.
if ! cmp -s "$BUILD/bin/talvrin.exe" "$home/talvrin.exe"; then
    copy=$(mktemp "$home/.talvrin.exe.XXXXXX")
    if ! reason=$({ cp "$BUILD/bin/talvrin.exe" "$copy" && chmod 644 "$copy" && mv -f "$copy" "$home/talvrin.exe"; } 2>&1); then
        rm -f -- "$copy"
        cannot_hold "talvrin.exe cannot be copied into it (${reason##*: })"
    fi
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
# a link to FILE when Windows cannot open FILE's own name. Their directory
# is named for this run's process, so that a later run removes what a run
# killed outright had to leave, and never a directory of a run still alive.
runtime=${XDG_RUNTIME_DIR:-/tmp}
for left in "$runtime"/talvrin-run.*.*; do
    pid=${left#"$runtime/talvrin-run."}
    pid=${pid%%.*}
    if [[ $pid =~ ^[0-9]+$ ]] && [ -d "$left" ] && [ ! -L "$left" ] && [ -O "$left" ] && [ ! -e "/proc/$pid" ]; then
        rm -rf -- "$left"
    fi
done
own=$(mktemp -d "$runtime/talvrin-run.$$.XXXXXX")
trap 'rm -rf -- "$own"' EXIT
log="$own/wine.log"
args=()
if [ -n "${file:-}" ]; then
    opened=$file
    if unwindows_reason "$file" >/dev/null; then
        # The program only reads FILE: through a link of a name that
        # Windows can open, it reads the same text.
        path_into name basename -- "$file"
        is_utf8 "$name" || name=file
        name=$(printf '%s' "$name" | tr '\001-\037\\?*<>|":' '[_*]' | sed 's/[. ]*$//')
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
# traces the program's file creations and writes into its log, which names
# the file that its save made and what was written to it: a run names only
# a save that it knows its own window made and wrote whole, whatever other
# windows save into the same directory meanwhile.
WINEDEBUG=-all,trace+file setsid "${NO_ASLR[@]}" "$WINE" "$home/talvrin.exe" "${args[@]}" \
    </dev/null >"$log" 2>&1 &
program=$!

signalled=0
close_window() {
    signalled=1
    echo "run.sh: closing the window, which saves its text" >&2 || true
    # Until the window is there to close, or the program has ended.
    until "$PYTHON" "$ROOT/scripts/close_window.py" "$program" 2>/dev/null; do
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
# The exit status: 0 when the text was saved whole or was empty; 1 when
# the command refused to start or the program ended without its close; 3
# when the save failed and the text was lost; 4 when the trace cannot
# tell what the save did.
report=$("$PYTHON" "$ROOT/scripts/own_save.py" "$log" "$windows_home")
found=$?
IFS=$'\t' read -r saved written bytes <<<"$report"
code=0
case $found in
    0)
        # Made new by this window's program, so it was not there before.
        if [ -f "$home/$saved" ]; then
            echo "Saved: $home/$saved"
        else
            echo "Cannot tell what became of the save to $home/$saved: its window wrote it whole, and it is no longer there."
            code=4
        fi
        ;;
    3)
        if [ -n "$ended_badly" ]; then
            echo "run.sh: $ended_badly: its text was not saved." >&2
            exit 1
        fi
        echo "Saved nothing (the text was empty)."
        ;;
    4)
        if [ "$written" != - ]; then
            echo "Saved nothing whole: only $written of the text's $bytes bytes went into $home/$saved (the disk is full, say), and the window's text was lost."
        elif [[ $saved == *_99.txt ]]; then
            # The last number is tried only when every name before it was taken.
            echo "Saved nothing: every name for that second was taken, up to $home/$saved, and the window's text was lost."
        else
            echo "Saved nothing: $home/$saved could not be made, and the window's text was lost."
        fi
        code=3
        ;;
    *)
        # No trace to go by: every new save may be another window's.
        new=$(comm -13 <(echo "$before") <(saves))
        if [ -z "$new" ]; then
            echo "Cannot tell whether this window saved: no new save is here, so its text was empty or its save failed."
        fi
        while IFS= read -r name; do
            [ -z "$name" ] || echo "Saved by this window or another (cannot tell which): $home/$name"
        done <<<"$new"
        code=4
        ;;
esac
if [ -n "$ended_badly" ]; then
    echo "run.sh: $ended_badly." >&2
    exit 1
fi
exit "$code"
