#!/usr/bin/env bash
# The README's run command as a user meets it: a display that does not
# answer, homes that it refuses or takes, FILEs that it warns of or opens,
# a run that saves into TALVRIN_HOME and says where, saves that fail and
# are said as lost, a trace that cannot tell, windows side by side, runs
# started together, runs ended by their terminal, a signal or a lost
# display, and what each run says it saved. Needs TALVRIN_BUILD (the build
# tree under test). It brings a display of its own, with a window manager,
# so that its keys and windows never meet the suite's.
#
# The runs use the run command's own prefix, as a user's runs do, not the
# suite's: the suite's windows are unmanaged, framed by
# Wine for a display with no window manager, while a desktop's window
# manager manages the run command's windows. So this test runs one, as a
# desktop does, and sees each close as quickly as a desktop's (with no
# manager, Wine would hold every close for 2 s waiting for one).
. "$(dirname "$0")/checks.sh"
. "$root/scripts/common.sh"
BUILD=$TALVRIN_BUILD
unset TALVRIN_PREFIX
prefix="$BUILD/run-prefix"
# A user's home and runtime directory of the test's own: what a run leaves
# in them is seen.
export HOME="$work/user" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"

# The terminal of the Ctrl+C case: a tmux server of the test's own, on a
# socket in its work directory, with none of the caller's tmux settings,
# so that no server of another test command or of the user is reached.
terminal=(env -u TMUX -u TMUX_TMPDIR tmux -S "$work/tmux.socket" -f /dev/null)

start_display
display=$DISPLAY xvfb=$XVFB_PID
openbox --sm-disable >/dev/null 2>&1 &
window_manager=$!
trap '"${terminal[@]}" kill-server 2>/dev/null; kill "$window_manager" 2>/dev/null; wait "$window_manager" 2>/dev/null
    XVFB_PID=$xvfb stop_display; umount "$work"/mnt-* 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || fail "the window manager did not come up"

# The window of a run: the Talvrin window whose program the run started,
# once it is shown (a window that exists but is not yet mapped would be
# brought forward, and take the focus, after the keys meant for another).
window_of() {
    local run=$1 window program
    for window in $(xdotool search --onlyvisible --name '^Talvrin$' 2>/dev/null); do
        program=$(xdotool getwindowpid "$window" 2>/dev/null) || continue
        [ "$(ps -o ppid= -p "$program" 2>/dev/null | tr -d ' ')" = "$run" ] && echo "$window" && return 0
    done
    return 1
}

# Waits for the window of a run; fails and says so when none shows.
wait_for_window() {
    local run=$1 window
    for _ in $(seq 900); do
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
# and puts the caret at the end of the text. The window manager brings it
# forward, and may still be bringing forward a window that has just
# appeared; on a display without one, it is raised.
activate() {
    if xdotool getactivewindow >/dev/null 2>&1; then
        for _ in $(seq 20); do
            xdotool windowactivate --sync "$1" 2>/dev/null
            sleep 0.1
            [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ] && break
        done
    else
        xdotool windowraise "$1"
    fi
    xdotool mousemove --window "$1" 300 200 click 1 && sleep 0.3 &&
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

# The one file that a run said it saved, which must hold text, and the
# only line of its report.
expect_own_save() {
    local name=$1 text=$2 saved
    saved=$(sed -n 's/^Saved: //p' "$work/$name.out")
    if [ "$(grep -c . <<<"$saved")" -ne 1 ] || [ "$(grep -c '^Saved' "$work/$name.out")" -ne 1 ]; then
        fail "run $name did not name one save of its own: $(cat "$work/$name.out")" \
            "(its home holds: $(ls -A "$(sed -n 's/^Talvrin saves into \(.*\) (set TALVRIN_HOME.*/\1/p' "$work/$name.out")" | tr '\n' ' '))"
    elif [ "$(cat "$saved" 2>/dev/null)" != "$text" ]; then
        fail "run $name named $saved, which does not hold \"$text\": $(cat "$saved" 2>/dev/null)"
    fi
}
# A run whose window saved nothing says so, and names no file.
expect_no_save() {
    local name=$1
    [ "$(grep '^Saved' "$work/$name.out")" = "Saved nothing (the text was empty)." ] ||
        fail "run $name, whose window saved nothing, said: $(cat "$work/$name.out")"
}

# Starts the run command with the home $home, waits for its window, types
# the text (if any) and presses Esc in it. Output in $work/run.out and
# $work/run.err.
run_and_close() {
    local text=$1 window
    shift
    start_run run "$@"
    if window=$(wait_for_window "${runs[run]}"); then
        [ -z "$text" ] || type_into "$window" "$text"
        press_in "$window" Escape
    else
        fail "no window appeared: $(cat "$work/run.err")"
    fi
    end_of "${runs[run]}"
}

# A display that does not answer: a plain word and a hint, a non-zero
# exit, no window. It is the test's own display, asked for a screen that
# it does not have, so that no other display is ever reached.
DISPLAY="$display.9" TALVRIN_HOME="$work/home" bash "$root/scripts/run.sh" >"$work/out" 2>"$work/err"
code=$?
[ "$code" -ne 0 ] || fail "a dead display exited with 0"
grep -q 'does not answer' "$work/err" && grep -q 'which sets DISPLAY for you' "$work/err" ||
    fail "a dead display gave no message and hint: $(cat "$work/err")"
[ ! -e "$work/home" ] || fail "a dead display still set up the home directory"

# A home that cannot hold notes: one line that names it and says why, a
# non-zero exit, and nothing built or copied (the build tree stays unmade).
# Windows' own limits are refused before the directory is made: a path too
# long for the save's, a name that Windows cannot give, a path that is not
# UTF-8. A path that would break the line is shown quoted, as the shell
# writes it.
echo "not a directory" >"$work/a-file"
ln -s "$work/nowhere" "$work/a-dangling-link"
# As Windows sees it, Z: and the path and a final backslash: 232 units,
# one more than the program's numbered names leave room for.
too_long="$work/$(printf 'l%.0s' $(seq $((232 - 3 - ${#work} - 1))))"
nl=$'\n' tab=$'\t'
refusal="a name may not hold \\ / : * ? \" < > | or a control character such as a tab or a line break, nor end in a dot or a space"
for case in "$work/a-file#$work/a-file#it is a file" "$work/a-file/notes#$work/a-file/notes#it cannot be made" \
    "$work/a-dangling-link#$work/a-dangling-link#it is a symbolic link to $work/nowhere, which does not exist" \
    "/proc/self#/proc/self#a file cannot be created in it" \
    "$too_long#$too_long#as Windows sees it, Z:${too_long//\//\\}\\ has 232 characters (UTF-16 units), and Talvrin can save only into a folder of at most 231" \
    "$work/what?#$work/what?#Windows cannot name \"what?\" ($refusal)" \
    "$work/notes/trail.#$work/notes/trail.#Windows cannot name \"trail.\"" \
    "$work/caf"$'\xe9'"#\$'$work/caf\\351'#Windows cannot name it: its path is not UTF-8 text" \
    "$work/a${tab}tab#\$'$work/a\\ttab'#Windows cannot name \"\$'a\\ttab'\"" \
    "$work/a${nl}line#\$'$work/a\\nline'#Windows cannot name \"\$'a\\nline'\"" \
    "$work/after a${nl}line, what?#\$'$work/after a\\nline, what?'#Windows cannot name \"\$'after a\\nline, what?'\"" \
    "$work/ends in a line break${nl}#\$'$work/ends in a line break\\n'#Windows cannot name \"\$'ends in a line break\\n'\""; do
    home=${case%%#*} shown=${case#*#} reason=${case##*#}
    shown=${shown%%#*}
    TALVRIN_HOME="$home" TALVRIN_BUILD="$work/unbuilt" bash "$root/scripts/run.sh" >"$work/out" 2>"$work/err"
    code=$?
    [ "$code" -eq 1 ] || fail "TALVRIN_HOME=$shown exited with $code"
    [ "$(cat "$work/out" "$work/err" | grep -c .)" -eq 1 ] && grep -qF "run.sh: $shown cannot hold your notes: $reason" "$work/err" ||
        fail "TALVRIN_HOME=$shown did not say in one line that it cannot hold notes ($reason): $(cat "$work/out" "$work/err")"
    [ ! -e "$work/unbuilt" ] || fail "TALVRIN_HOME=$shown still built"
    case $home in
        "$work"/a-* | /proc/*) ;;
        *) [ ! -e "$home" ] || fail "TALVRIN_HOME=$shown was made all the same" ;;
    esac
done

# FILEs that Talvrin cannot show as meant: one warning line each, before
# it builds, and the window opens all the same, with the text that the
# program shows of it. What is not a regular file that can be read is
# never opened, so a pipe that nobody writes cannot hold the run, and a
# device without end is not read.
mkdir "$work/a-directory"
mkfifo "$work/a-pipe"
printf '\x83\x81\x83\x82\x82\xcc\x93\xfa' >"$work/shift-jis.txt" # メモの日 in Shift_JIS
printf 'U\0T\0F\0-\x001\x006\0' >"$work/utf-16.txt"               # UTF-16 without its byte order mark
truncate -s 2G "$work/two-gib.txt"                                   # sparse: no disk, never read
for case in "$work/missing.txt||does not exist; Talvrin starts with an empty text." \
    "$work/a-directory||is a directory, not a file; Talvrin starts with an empty text." \
    "$work/a-pipe||is not a regular file (a pipe or a device, say); Talvrin starts with an empty text." \
    "/dev/zero||is not a regular file (a pipe or a device, say); Talvrin starts with an empty text." \
    "/proc/self/clear_refs||cannot be read (" \
    "$work/two-gib.txt||is 2 GiB or more, which Talvrin does not open; it starts with an empty text." \
    "$work/shift-jis.txt|メモの日|is not UTF-8 (Shift_JIS or UTF-16, say): Talvrin reads UTF-8 only" \
    "$work/utf-16.txt|U|holds a zero byte at byte 1 (UTF-16 text without a byte order mark does, say): Talvrin shows its text only up to there."; do
    file=${case%%|*} shows=${case#*|} words=${case##*|}
    shows=${shows%%|*}
    home="$work/home-$(basename "$file")" run_and_close "" "$file" || fail "the run with $file failed: $(cat "$work/run.err")"
    [ "$(grep -c . "$work/run.err")" -eq 1 ] && grep -qF "run.sh: warning: $file $words" "$work/run.err" ||
        fail "no one-line warning for $file: $(cat "$work/run.err")"
    head -n 1 "$work/run.out" | grep -q '^Building talvrin.exe in ' || fail "the run with $file did not say first that it builds: $(cat "$work/run.out")"
    if [ -z "$shows" ]; then
        expect_no_save run
    elif [ "$file" = "$work/shift-jis.txt" ]; then
        grep -q '^Saved: ' "$work/run.out" || fail "the Shift_JIS text was not saved: $(cat "$work/run.out")"
    else
        expect_own_save run "$shows"
    fi
done

# FILEs that Talvrin opens as they are, with no word: names with a space,
# in Japanese, and names that Windows cannot open (a forbidden character,
# a final dot or space, a tab, a line break), which the run opens through
# a link of its own.
mkdir -p "$work/in a folder"
for name in "with a space.txt" "日本語のメモ.txt" "what?.txt" "star*.txt" 'back\slash.txt' "trail." "ends in a space " \
    $'a\ttab.txt' $'a\nline.txt'; do
    file="$work/in a folder/$name"
    printf 'Loaded from %s\r\n' "$name" >"$file"
    home="$work/home-opened" run_and_close "" "$file" || fail "the run with \"$name\" failed: $(cat "$work/run.err")"
    [ ! -s "$work/run.err" ] || fail "the run with \"$name\" said: $(cat "$work/run.err")"
    saved=$(sed -n 's/^Saved: //p' "$work/run.out")
    cmp -s "$saved" "$file" || fail "the run with \"$name\" did not show and save its text: $(cat "$work/run.out")"
done

# A home that holds other files, and an older copy of the program.
mkdir -p "$work/home"
echo "someone else's" >"$work/home/other.txt"
echo "an old build" >"$work/home/talvrin.exe"

# A file opened and closed unchanged: its text is saved into the home.
printf 'Hello from the run command\r\n' >"$work/notes.txt"
home="$work/home" run_and_close "" "$work/notes.txt" || fail "the run with a file failed: $(cat "$work/run.err")"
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

# Homes that Windows can name, however they are spelled: one that begins
# with a hyphen, relative to the working directory, and one reached
# through a symbolic link, whose saves are named where they really are.
cd "$work" || exit 1
home=-notes run_and_close "hyphen note" || fail "the run in -notes failed: $(cat "$work/run.err")"
cd "$root" || exit 1
expect_own_save run "hyphen note"
[ -f "$work/-notes/talvrin.exe" ] || fail "the program was not put into $work/-notes"
mkdir "$work/real-notes"
ln -s "$work/real-notes" "$work/linked-notes"
home="$work/linked-notes" run_and_close "linked note" || fail "the run through a link failed: $(cat "$work/run.err")"
expect_own_save run "linked note"
grep -qF "Saved: $work/real-notes/linke" "$work/run.out" || fail "the save through a link was not named where it is: $(cat "$work/run.out")"

# Dismisses the failure box once it shows, as a user does with OK; fails
# when none shows.
dismiss_box() {
    local box=
    for _ in $(seq 300); do
        box=$(xdotool search --onlyvisible --name '^保存エラー$' 2>/dev/null | head -n 1)
        [ -n "$box" ] && break
        sleep 0.1
    done
    [ -n "$box" ] && xdotool windowactivate --sync "$box" 2>/dev/null && sleep 0.3 && xdotool key Return
}
# Makes every name that a save of a text beginning with STEM can take in
# the coming seconds: the plain name alone, or every number too.
take_names() {
    local home=$1 stem=$2 numbers=$3 now second stamp number
    now=$(date +%s)
    for second in $(seq "$now" $((now + 20))); do
        stamp=$(date -d "@$second" +%Y%m%d_%H%M%S)
        : >"$home/${stem}_$stamp.txt"
        for number in $numbers; do
            : >"$home/${stem}_${stamp}_$number.txt"
        done
    done
}
# A run whose save failed: the failure box shows, the run says in one line
# that the text was lost, and it exits with 3.
expect_lost() {
    local name=$1 said=$2 code=$3
    [ "$code" -eq 3 ] || fail "run $name, whose save failed, exited with $code: $(cat "$work/$name.out" "$work/$name.err")"
    [ "$(grep -c '^Saved' "$work/$name.out")" -eq 1 ] && grep -qx -- "$said" "$work/$name.out" ||
        fail "run $name, whose save failed, did not say that its text was lost: $(cat "$work/$name.out")"
}

# Saves that fail. A home on a full disk: the program cannot be copied
# there, and the run says so as its own refusal. A home with room for the
# program and part of a long text: the save writes what fits, and the run
# names no save. Every name of the coming seconds taken: no file can be
# made. (A tmpfs is the full disk: mounting one needs root.)
if mkdir "$work/mnt-full" "$work/mnt-part" && mount -t tmpfs -o size=16k tmpfs "$work/mnt-full" 2>/dev/null &&
    mount -t tmpfs -o size=64k tmpfs "$work/mnt-part"; then
    head -c 1M /dev/zero >"$work/mnt-full/filler" 2>/dev/null
    TALVRIN_HOME="$work/mnt-full" bash "$root/scripts/run.sh" >"$work/out" 2>"$work/err"
    code=$?
    [ "$code" -eq 1 ] && [ "$(grep -c . "$work/err")" -eq 1 ] &&
        grep -qxF "run.sh: $work/mnt-full cannot hold your notes: talvrin.exe cannot be copied into it (No space left on device)." "$work/err" ||
        fail "a home on a full disk did not say so in one line (exit $code): $(cat "$work/err")"

    python3 -c 'import sys; sys.stdout.write("".join("Long note, line %05d\r\n" % i for i in range(5000)))' >"$work/long.txt"
    home="$work/mnt-part"
    start_run part "$work/long.txt"
    if window=$(wait_for_window "${runs[part]}"); then
        press_in "$window" Escape
        dismiss_box || fail "a save onto a full disk showed no failure box"
        end_of "${runs[part]}"
        code=$?
        part=$(find "$home" -name 'Long _*.txt')
        expect_lost part "Saved nothing whole: only $(stat -c %s "$part") of the text's $(stat -c %s "$work/long.txt") bytes went into $part (the disk is full, say), and the window's text was lost." "$code"
    else
        fail "the run on a disk with little room showed no window: $(cat "$work/part.err")"
    fi
else
    echo "skipped: saves onto a full disk (no tmpfs could be mounted: that needs root)"
fi

home="$work/every-name-taken"
mkdir -p "$home"
printf 'Taken text' >"$work/taken.txt"
start_run taken "$work/taken.txt"
if window=$(wait_for_window "${runs[taken]}"); then
    take_names "$home" Taken "$(seq 2 99)"
    press_in "$window" Escape
    dismiss_box || fail "a save with every name taken showed no failure box"
    end_of "${runs[taken]}"
    code=$?
    last=$(sed -n 's/^Saved nothing: every name for that second was taken, up to \(.*_99\.txt\), .*/\1/p' "$work/taken.out")
    expect_lost taken "Saved nothing: every name for that second was taken, up to $last, and the window's text was lost." "$code"
    [ -z "$(find "$home" -name 'Taken_*' -size +0)" ] || fail "a save with every name taken wrote into a taken name"
else
    fail "the run with every name taken showed no window: $(cat "$work/taken.err")"
fi

# A home as long as the program allows, where the plain names are taken:
# two windows whose texts begin alike, closed together, each save a
# numbered name, and each run names its own.
home="$work/$(printf 'm%.0s' $(seq $((231 - 3 - ${#work} - 1))))"
printf 'Same1 from one' >"$work/same-one.txt"
printf 'Same1 from two' >"$work/same-two.txt"
start_run same-one "$work/same-one.txt"
start_run same-two "$work/same-two.txt"
if wait_for_window "${runs[same-one]}" >/dev/null && wait_for_window "${runs[same-two]}" >/dev/null; then
    take_names "$home" Same1 ""
    kill -TERM "${runs[same-one]}" "${runs[same-two]}"
    for name in same-one same-two; do
        end_of "${runs[$name]}" || fail "run $name in a home of 231 units exited with $?: $(cat "$work/$name.out" "$work/$name.err")"
        grep -q '^Saved: .*/Same1_[0-9_]*_[23]\.txt$' "$work/$name.out" || fail "run $name did not save a numbered name: $(cat "$work/$name.out")"
    done
    expect_own_save same-one "Same1 from one"
    expect_own_save same-two "Same1 from two"
else
    fail "the runs in a home of 231 units showed no window: $(cat "$work/same-one.err" "$work/same-two.err")"
fi

# A home whose Japanese name makes Wine cut the save's name short in its
# trace: the run cannot tell which file its window saved, says so, and
# claims none.
home="$work/$(printf '会議のメモ帳%.0s' $(seq 12))"
printf 'Cut name' >"$work/cut.txt"
run_and_close "" "$work/cut.txt"
code=$?
[ "$code" -eq 4 ] || fail "a run whose trace cut the name short exited with $code: $(cat "$work/run.err")"
! grep -q '^Saved: ' "$work/run.out" && grep -qx "Saved by this window or another (cannot tell which): $home/Cut n_.*\.txt" "$work/run.out" ||
    fail "a run whose trace cut the name short claimed a save, or named none: $(cat "$work/run.out")"

# An empty window and one with text, in one directory under two spellings,
# ended by SIGTERM a moment apart: the empty one's run names nothing, the
# other names its own save.
for gap in 0 0.02 0.05; do
    printf 'gap %s' "$gap" >"$work/gap.txt"
    home="$work/linked-notes" start_run empty
    home="$work/real-notes" start_run full "$work/gap.txt"
    wait_for_window "${runs[empty]}" >/dev/null || fail "the empty run showed no window: $(cat "$work/empty.err")"
    wait_for_window "${runs[full]}" >/dev/null || fail "the run with text showed no window: $(cat "$work/full.err")"
    kill -TERM "${runs[empty]}"
    sleep "$gap"
    kill -TERM "${runs[full]}"
    end_of "${runs[empty]}" || fail "the empty run exited with $? (gap $gap)"
    end_of "${runs[full]}" || fail "the run with text exited with $? (gap $gap)"
    expect_no_save empty
    expect_own_save full "gap $gap"
done

# An old save copied in while a window is open is not that window's.
home="$work/copied-into"
mkdir -p "$home"
start_run open
window=$(wait_for_window "${runs[open]}") || fail "the run showed no window: $(cat "$work/open.err")"
echo "an old note" >"$work/Meeti_20240607_140509.txt"
cp "$work/Meeti_20240607_140509.txt" "$home/"
press_in "$window" Escape
end_of "${runs[open]}" || fail "the run with a note copied in exited with $?"
expect_no_save open

# Windows side by side in one home. One run is killed outright, and its
# window is closed by hand: its program saves, and nobody reports it. A
# later run names its own save all the same.
home="$work/shared"
start_run first
first=$(wait_for_window "${runs[first]}") || fail "the first run showed no window: $(cat "$work/first.err")"
start_run killed
killed=$(wait_for_window "${runs[killed]}") || fail "the killed run showed no window: $(cat "$work/killed.err")"
type_into "$killed" "orphan note"
kill -KILL "${runs[killed]}"
wait "${runs[killed]}" 2>/dev/null
press_in "$killed" Escape
for _ in $(seq 100); do
    [ -n "$(find "$home" -name 'orpha_*.txt')" ] && break
    sleep 0.1
done
[ -n "$(find "$home" -name 'orpha_*.txt')" ] || fail "the orphan window did not save its text"
# What the killed run could not remove, the next run does.
[ -n "$(find "$XDG_RUNTIME_DIR" -maxdepth 1 -name "talvrin-run.${runs[killed]}.*")" ] ||
    fail "the killed run left no directory of its own: $(ls -A "$XDG_RUNTIME_DIR")"
start_run later
later=$(wait_for_window "${runs[later]}") || fail "the later run showed no window: $(cat "$work/later.err")"
[ -z "$(find "$XDG_RUNTIME_DIR" -maxdepth 1 -name "talvrin-run.${runs[killed]}.*")" ] ||
    fail "a later run did not remove the killed run's directory: $(ls -A "$XDG_RUNTIME_DIR")"
[ -n "$(find "$XDG_RUNTIME_DIR" -maxdepth 1 -name "talvrin-run.${runs[first]}.*")" ] ||
    fail "a later run removed the directory of a run still open: $(ls -A "$XDG_RUNTIME_DIR")"
type_into "$later" "later note"
press_in "$later" Escape
end_of "${runs[later]}" || fail "the later run exited with $?: $(cat "$work/later.err")"
expect_own_save later "later note"

# Two windows open, one run sent SIGTERM: only its window closes; the
# other stays open, and later saves and names its own note.
start_run second
second=$(wait_for_window "${runs[second]}") || fail "the second run showed no window: $(cat "$work/second.err")"
type_into "$first" "first note"
type_into "$second" "second note"
kill -TERM "${runs[first]}"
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

# Ctrl+C in a real terminal, where SIGINT has its default action.
home="$work/home-ctrl-c"
{
    echo "TALVRIN_HOME='$home' bash '$root/scripts/run.sh' >'$work/ctrl-c.out' 2>'$work/ctrl-c.err'"
    echo "echo \$? >'$work/ctrl-c.code'"
    echo "sleep 60"
} >"$work/in-a-terminal.sh"
"${terminal[@]}" new-session -d -x 120 -y 30 bash "$work/in-a-terminal.sh"
pane=$("${terminal[@]}" display -p '#{pane_pid}')
run=
for _ in $(seq 100); do
    run=$(pgrep -P "$pane" -x bash) && break
    sleep 0.1
done
if window=$(wait_for_window "$run"); then
    type_into "$window" "interrupted note"
    "${terminal[@]}" send-keys C-c
    for _ in $(seq 300); do
        [ -s "$work/ctrl-c.code" ] && break
        sleep 0.1
    done
    [ "$(cat "$work/ctrl-c.code" 2>/dev/null)" = 0 ] || fail "the run in a terminal did not end with 0 after Ctrl+C: $(cat "$work/ctrl-c.err")"
    expect_own_save ctrl-c "interrupted note"
else
    fail "the run in a terminal showed no window: $(cat "$work/ctrl-c.err")"
fi
"${terminal[@]}" kill-server 2>/dev/null

# The display taken away under a window with text, as a Linux desktop's
# log-out does: the run says that the text was not saved, and fails.
start_display
lost_display=$DISPLAY
home="$work/home-lost"
start_run lost
window=$(wait_for_window "${runs[lost]}") || fail "the run on a second display showed no window: $(cat "$work/lost.err")"
type_into "$window" "lost note"
stop_display
end_of "${runs[lost]}"
code=$?
export DISPLAY=$display XVFB_PID=$xvfb
[ "$code" -ne 0 ] || fail "a run whose display went away exited with 0"
grep -qF "run.sh: Talvrin ended without its window's close" "$work/lost.err" && grep -qF "its text was not saved" "$work/lost.err" ||
    fail "a run whose display went away did not say that its text was not saved: $(cat "$work/lost.out" "$work/lost.err")"
! grep -q '^Saved' "$work/lost.out" || fail "a run whose display went away said: $(cat "$work/lost.out")"
# What Wine itself said comes first, once the window has gone.
head -n 1 "$work/lost.err" | grep -q "^X connection to $lost_display broken" ||
    fail "a run whose display went away did not print Wine's own words first: $(cat "$work/lost.err")"

# Two runs started at the same moment, in a build tree where nothing is
# built yet: they build in turn, the second says that it waits, and both
# come up.
home="$work/together"
TALVRIN_BUILD="$work/fresh-build" TALVRIN_PREFIX=$prefix start_run one
TALVRIN_BUILD="$work/fresh-build" TALVRIN_PREFIX=$prefix start_run two
for name in one two; do
    wait_for_window "${runs[$name]}" >/dev/null || fail "run $name of two started together showed no window: $(cat "$work/$name.err")"
done
kill -TERM "${runs[one]}" "${runs[two]}"
for name in one two; do
    end_of "${runs[$name]}" || fail "run $name of two started together exited with $?: $(cat "$work/$name.err")"
    [ "$(grep -v '^run.sh: closing the window' "$work/$name.err")" = "" ] ||
        fail "run $name of two started together said: $(cat "$work/$name.err")"
    expect_no_save "$name"
done
grep -qx "Waiting for another run to finish building in $work/fresh-build" "$work/one.out" "$work/two.out" ||
    fail "neither of two runs that build together said that it waits: $(cat "$work/one.out" "$work/two.out")"

# After the last window, the prefix's Wine server ends by itself.
for _ in $(seq 100); do
    prefix_server "$prefix" >/dev/null || break
    sleep 0.2
done
! prefix_server "$prefix" >/dev/null || fail "a Wine server of the run prefix was still running 20 s after the last window"

# Nothing is left behind: no run's files, and nothing in the desktop's
# menus or file associations.
[ -z "$(ls -A "$XDG_RUNTIME_DIR")" ] || fail "the runs left $(ls -A "$XDG_RUNTIME_DIR") in the runtime directory"
for made in .config/menus .local/share/applications .local/share/desktop-directories .local/share/mime; do
    [ ! -e "$HOME/$made" ] || fail "a run made ~/$made"
done

finish "run command: all checks passed"
