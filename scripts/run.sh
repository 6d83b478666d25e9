#!/usr/bin/env bash
# Builds Talvrin and runs it under Wine on your display, with an optional
# file to open: scripts/run.sh [FILE]
# The program saves beside its executable, so it runs from a directory of
# yours: TALVRIN_HOME, or ~/Talvrin when that is not set. Only the copy of
# talvrin.exe there is replaced; nothing else in it is touched.
# Several runs may be open at once: each window saves its own text when it
# is closed, and each run reports its own save. A run ended from outside
# (its terminal closing, SIGHUP, SIGTERM, SIGINT) closes its window as the
# close box does, waits for the save and reports it.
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
# The notes go beside the program: a directory that cannot hold them is
# said at once, before anything is built.
home="${TALVRIN_HOME:-$HOME/Talvrin}"
if [ -L "$home" ] && [ ! -e "$home" ]; then
    echo "run.sh: $home cannot hold your notes: it is a symbolic link to $(readlink -- "$home"), which does not exist." >&2
    exit 1
fi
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
if [ $# -eq 1 ]; then
    if [ ! -e "$1" ]; then
        echo "run.sh: warning: $1 does not exist; Talvrin starts with an empty text." >&2
    elif [ -d "$1" ]; then
        echo "run.sh: warning: $1 is a directory, not a file; Talvrin starts with an empty text." >&2
    elif ! iconv -f UTF-8 -t UTF-8 -- "$1" >/dev/null 2>&1 ||
        [[ "$(head -c 2 -- "$1" | od -An -tx1 | tr -d ' ')" =~ ^(fffe|feff)$ ]]; then
        echo "run.sh: warning: $1 is not UTF-8 (Shift_JIS or UTF-16, say): Talvrin reads UTF-8 only, so its text will show garbled." >&2
    fi
fi

# A prefix of its own, apart from the tests' (TALVRIN_PREFIX names another).
prefix="${TALVRIN_PREFIX:-$BUILD/run-prefix}"
# One run at a time builds, copies the program and makes the prefix: runs
# started together take turns here.
mkdir -p "$BUILD"
exec {build_lock}>"$BUILD/run.lock"
flock "$build_lock"
if [ -f "$prefix/system.reg" ]; then
    echo "Building talvrin.exe in $BUILD"
else
    echo "Building talvrin.exe in $BUILD, then making a Wine prefix for it (the first time only: about 30 s)"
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
args=()
if [ $# -eq 1 ]; then
    # Wine sees the Linux file system as drive Z:.
    file=$(realpath -m -s -- "$1")
    args+=("Z:${file//\//\\}")
fi

# The runs that save into this home, so that each can tell its own save
# from another window's: a file per run, named by its process and holding
# its program's, and the saves that finished runs have claimed.
runs="${XDG_RUNTIME_DIR:-/tmp}/talvrin-runs-$(id -u)"
mkdir -p -m 700 "$runs"
if [ -L "$runs" ] || [ ! -O "$runs" ]; then
    echo "run.sh: $runs is not a directory of yours alone." >&2
    exit 1
fi
runs="$runs/$(printf '%s' "$home" | sha256sum | cut -c 1-16)"
mkdir -p "$runs"
lock_runs() { exec {runs_lock}>"$runs/lock" && flock "$runs_lock"; }
unlock_runs() { exec {runs_lock}>&-; }
alive() { [ -n "$1" ] && kill -0 "$1" 2>/dev/null; }
# The save names in the home, one a line.
saves() { find "$home" -maxdepth 1 -type f -regextype posix-extended \
    -regex '.*/[^/]+_[0-9]{8}_[0-9]{6}(_[0-9]+)?\.txt' -printf '%f\n' | sort; }

lock_runs
for run in "$runs"/[0-9]*; do
    # A run that is gone, and whose program is gone too, can claim nothing.
    [ -e "$run" ] || continue
    alive "${run##*/}" || alive "$(cat "$run")" || rm -f -- "$run"
done
: >"$runs/$$"
before=$(saves)
unlock_runs

echo "Talvrin saves into $home (set TALVRIN_HOME to choose another directory)."
# A session of its own: the terminal's signals reach this command, which
# closes the window as the close box would, and never the program.
setsid "${NO_ASLR[@]}" "$WINE" "$home/talvrin.exe" "${args[@]}" </dev/null &
program=$!
echo "$program" >"$runs/$$"

close_window() {
    echo "run.sh: closing the window, which saves its text" >&2 || true
    # Until the window is there to close, or the program has ended.
    until python3 "$ROOT/scripts/close_window.py" "$program" 2>/dev/null; do
        alive "$program" || return 0
        sleep 0.2
    done
}
trap close_window HUP TERM INT
# A signal ends the wait, not the program: wait again until it has ended.
while alive "$program"; do
    wait "$program" || true
done
trap - HUP TERM INT
set +e # the terminal may be gone: what follows is said where it can be

# Every new save name is a save, of this run's window or of another run's
# that saved meanwhile. Another's is known when its run has claimed it; one
# whose program has ended but whose run has not yet looked cannot be told
# from this run's own.
lock_runs
new=$(comm -13 <(echo "$before") <(saves) | comm -23 - <(sort -u "$runs/claimed" 2>/dev/null))
unsettled=0
for run in "$runs"/[0-9]*; do
    [ "$run" != "$runs/$$" ] || continue
    other=$(cat "$run" 2>/dev/null)
    [ -z "$other" ] || alive "$other" || unsettled=1
done
count=$(grep -c . <<<"$new")
if [ "$count" -eq 0 ]; then
    echo "Saved nothing (the text was empty, or the save failed)."
elif [ "$count" -eq 1 ] && [ "$unsettled" -eq 0 ]; then
    echo "$new" >>"$runs/claimed"
    echo "Saved: $home/$new"
else
    while IFS= read -r name; do
        echo "Saved by this window or another that closed at the same time (cannot tell which): $home/$name"
    done <<<"$new"
fi
rm -f -- "$runs/$$"
# The last run forgets the claims: every later run finds these saves there
# already when it starts.
compgen -G "$runs/[0-9]*" >/dev/null || rm -f -- "$runs/claimed"
unlock_runs
exit 0
