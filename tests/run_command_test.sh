#!/usr/bin/env bash
# The README's run command as a user meets it: a display that does not
# answer, homes and FILEs that it warns of, a run that saves into
# TALVRIN_HOME and says where, windows side by side, runs started together
# and runs ended by their terminal or a signal. Needs DISPLAY (the test
# command's own) and TALVRIN_BUILD (the build tree under test), and runs
# alone: it uses the suite's Wine prefix and stops that prefix's server
# first, so that it can see the server end after the last window; the
# server is started again when the test ends.
. "$(dirname "$0")/checks.sh"
. "$root/scripts/common.sh"
BUILD=$TALVRIN_BUILD
export TALVRIN_PREFIX="$BUILD/wineprefix"
WINEPREFIX=$TALVRIN_PREFIX wineserver -k 2>/dev/null
WINEPREFIX=$TALVRIN_PREFIX wineserver -w 2>/dev/null
trap 'start_wine "$TALVRIN_PREFIX" >/dev/null; rm -rf "$work"' EXIT

# The window of a run: the Talvrin window whose program the run started.
window_of() {
    local run=$1 window program
    for window in $(xdotool search --name '^Talvrin$' 2>/dev/null); do
        program=$(xdotool getwindowpid "$window" 2>/dev/null) || continue
        [ "$(ps -o ppid= -p "$program" 2>/dev/null | tr -d ' ')" = "$run" ] && echo "$window" && return 0
    done
    return 1
}

# Waits for the window of a run; fails and says so when none shows.
wait_for_window() {
    local run=$1 window
    for _ in $(seq 600); do
        window=$(window_of "$run") && echo "$window" && return 0
        kill -0 "$run" 2>/dev/null || break
        sleep 0.1
    done
    return 1
}

# Starts the run command NAME in a process group of its own, with the home
# $home and the given arguments; output in $work/NAME.out and .err, its
# process in runs[NAME].
declare -A runs
start_run() {
    local name=$1
    shift
    TALVRIN_HOME=$home setsid bash "$root/scripts/run.sh" "$@" >"$work/$name.out" 2>"$work/$name.err" &
    runs[$name]=$!
}

# Brings a window to the front with a click into its text, as a user does
# (Wine takes the keyboard focus from a click, not from the X focus alone),
# and puts the caret at the end of the text.
activate() {
    xdotool windowraise "$1" && xdotool mousemove --window "$1" 400 300 click 1 && sleep 0.3 &&
        xdotool key ctrl+End
}
# Types text into a window, or presses a key in it.
type_into() {
    activate "$1" && xdotool type --delay 20 "$2" && sleep 0.3
}
press_in() {
    activate "$1" && xdotool key "$2"
}

# Waits for a run to end, 30 s at most, and gives its exit code. One that
# does not end is told so with SIGTERM, which closes its window.
end_of() {
    local run=$1
    for _ in $(seq 300); do
        kill -0 "$run" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$run" 2>/dev/null; then
        echo "the run had not ended 30 s later" >&2
        kill -TERM "$run"
    fi
    wait "$run"
}

# The one file that a run said it saved, which must hold text; the path
# on standard output.
expect_own_save() {
    local name=$1 text=$2 saved
    saved=$(sed -n 's/^Saved: //p' "$work/$name.out")
    if [ "$(grep -c . <<<"$saved")" -ne 1 ]; then
        fail "run $name did not name one save of its own: $(cat "$work/$name.out")"
    elif [ "$(cat "$saved" 2>/dev/null)" != "$text" ]; then
        fail "run $name named $saved, which does not hold \"$text\": $(cat "$saved" 2>/dev/null)"
    fi
}

# Starts the run command with the home $home, waits for its window and
# presses Esc in it. Output in $work/run.out and $work/run.err.
run_and_close() {
    local window
    start_run run "$@"
    if window=$(wait_for_window "${runs[run]}"); then
        press_in "$window" Escape
    else
        fail "no window appeared"
    fi
    end_of "${runs[run]}"
}

# A display that does not answer: a plain word and a hint, a non-zero
# exit, no window.
DISPLAY=:9876 TALVRIN_HOME="$work/home" bash "$root/scripts/run.sh" >"$work/out" 2>"$work/err"
code=$?
[ "$code" -ne 0 ] || fail "a dead display exited with 0"
grep -q 'does not answer' "$work/err" && grep -q 'which sets DISPLAY for you' "$work/err" ||
    fail "a dead display gave no message and hint: $(cat "$work/err")"
[ ! -e "$work/home" ] || fail "a dead display still set up the home directory"

# A home that cannot hold notes: one line that names it and says why, a
# non-zero exit, and nothing built or copied (the build tree stays unmade).
echo "not a directory" >"$work/a-file"
ln -s "$work/nowhere" "$work/a-dangling-link"
for case in "$work/a-file|it is a file" "$work/a-file/notes|it cannot be made" \
    "$work/a-dangling-link|it is a symbolic link to $work/nowhere, which does not exist" \
    "/proc/self|a file cannot be created in it"; do
    home=${case%%|*} reason=${case#*|}
    TALVRIN_HOME="$home" TALVRIN_BUILD="$work/unbuilt" bash "$root/scripts/run.sh" >"$work/out" 2>"$work/err"
    code=$?
    [ "$code" -ne 0 ] || fail "TALVRIN_HOME=$home exited with 0"
    [ "$(cat "$work/out" "$work/err" | grep -c .)" -eq 1 ] && grep -qF "run.sh: $home cannot hold your notes: $reason" "$work/err" ||
        fail "TALVRIN_HOME=$home did not say in one line that it cannot hold notes ($reason): $(cat "$work/out" "$work/err")"
    [ ! -e "$work/unbuilt" ] || fail "TALVRIN_HOME=$home still built"
done
unset home

# FILEs that Talvrin cannot show as meant: one warning line each, before
# it builds, and the window opens all the same.
mkdir "$work/a-directory"
printf '\x83\x81\x83\x82\x82\xcc\x93\xfa' >"$work/shift-jis.txt" # メモの日 in Shift_JIS
for case in "missing.txt|does not exist; Talvrin starts with an empty text" \
    "a-directory|is a directory, not a file; Talvrin starts with an empty text" \
    "shift-jis.txt|is not UTF-8 (Shift_JIS or UTF-16, say): Talvrin reads UTF-8 only"; do
    file="$work/${case%%|*}" words=${case#*|}
    home="$work/home-${case%%|*}" run_and_close "$file" || fail "the run with $file failed: $(cat "$work/run.err")"
    [ "$(grep -c . "$work/run.err")" -eq 1 ] && grep -qF "run.sh: warning: $file $words" "$work/run.err" ||
        fail "no one-line warning for $file: $(cat "$work/run.err")"
    head -n 1 "$work/run.out" | grep -q '^Building talvrin.exe in ' || fail "the run with $file did not say first that it builds: $(cat "$work/run.out")"
done
grep -q '^Saved: ' "$work/run.out" || fail "the Shift_JIS text was not saved: $(cat "$work/run.out")"

# A home that holds other files, and an older copy of the program.
mkdir -p "$work/home"
echo "someone else's" >"$work/home/other.txt"
echo "an old build" >"$work/home/talvrin.exe"

# A file opened and closed unchanged: its text is saved into the home.
printf 'Hello from the run command\r\n' >"$work/notes.txt"
home="$work/home" run_and_close "$work/notes.txt" || fail "the run with a file failed: $(cat "$work/run.err")"
saved=$(sed -n 's/^Saved: //p' "$work/run.out")
[ "$(echo "$saved" | grep -c .)" -eq 1 ] || fail "expected one saved path: $(cat "$work/run.out")"
case "$saved" in
    "$work/home/Hello_"*.txt) ;;
    *) fail "the saved path is not a save in the home: $saved" ;;
esac
[ -f "$saved" ] && cmp -s "$saved" "$work/notes.txt" || fail "the saved file does not hold the text"
cmp -s "$work/home/talvrin.exe" "$TALVRIN_BUILD/bin/talvrin.exe" || fail "the program in the home is not the new build"
[ "$(cat "$work/home/other.txt")" = "someone else's" ] || fail "another file in the home was changed"
[ "$(ls -A "$work/home" | wc -l)" -eq 3 ] || fail "the home holds more than the program, the other file and the save: $(ls -A "$work/home")"

# Two windows side by side in one home: closing the first leaves the
# second open, each saves its own text, and each run names its own save.
home="$work/shared"
start_run first
start_run second
first=$(wait_for_window "${runs[first]}") || fail "the first run showed no window: $(cat "$work/first.err")"
second=$(wait_for_window "${runs[second]}") || fail "the second run showed no window: $(cat "$work/second.err")"
type_into "$first" "first note"
type_into "$second" "second note"
press_in "$first" Escape
end_of "${runs[first]}" || fail "the first run exited with $?: $(cat "$work/first.err")"
expect_own_save first "first note"
window_of "${runs[second]}" >/dev/null || fail "closing the first window closed the second"
type_into "$second" " and more"
press_in "$second" Escape
end_of "${runs[second]}" || fail "the second run exited with $?: $(cat "$work/second.err")"
expect_own_save second "second note and more"

# A run whose terminal closes (SIGHUP to its process group), and one that
# is sent SIGTERM alone: the window closes as the close box would, and the
# run saves the text, reports it and exits with 0.
for case in hangup:HUP terminated:TERM; do
    name=${case%:*} signal=${case#*:}
    home="$work/home-$name"
    start_run "$name"
    window=$(wait_for_window "${runs[$name]}") || fail "the $name run showed no window: $(cat "$work/$name.err")"
    type_into "$window" "$name note"
    if [ "$name" = hangup ]; then
        kill -HUP -- "-${runs[$name]}"
    else
        kill -TERM "${runs[$name]}"
    fi
    end_of "${runs[$name]}" || fail "the $name run exited with $? after SIG$signal: $(cat "$work/$name.err")"
    expect_own_save "$name" "$name note"
    ! window_of "${runs[$name]}" >/dev/null || fail "the $name run's window is still there"
done

# Two runs started at the same moment both come up.
home="$work/together"
start_run one
start_run two
for name in one two; do
    wait_for_window "${runs[$name]}" >/dev/null || fail "run $name of two started together showed no window: $(cat "$work/$name.err")"
done
kill -TERM "${runs[one]}" "${runs[two]}"
for name in one two; do
    end_of "${runs[$name]}" || fail "run $name of two started together exited with $?: $(cat "$work/$name.err")"
    [ "$(grep -v '^run.sh: closing the window' "$work/$name.err")" = "" ] ||
        fail "run $name of two started together said: $(cat "$work/$name.err")"
    grep -q '^Saved nothing' "$work/$name.out" || fail "run $name of two started together: $(cat "$work/$name.out")"
done

# After the last window, the prefix's Wine server ends by itself.
for _ in $(seq 100); do
    prefix_server "$TALVRIN_PREFIX" >/dev/null || break
    sleep 0.2
done
! prefix_server "$TALVRIN_PREFIX" >/dev/null || fail "a Wine server of the run prefix was still running 20 s after the last window"

finish "run command: all checks passed"
