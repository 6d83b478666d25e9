#!/usr/bin/env bash
# The README's run command as a user meets it: a display that does not
# answer, a FILE that does not exist, and a run that saves into
# TALVRIN_HOME and says where. Needs DISPLAY (the test command's own) and
# TALVRIN_BUILD (the build tree under test).
. "$(dirname "$0")/checks.sh"

# Starts the run command in the background with a fresh home, waits for
# the window and presses Esc in it. Output in $work/out and $work/err.
run_and_close() {
    TALVRIN_HOME="$work/home" bash "$root/scripts/run.sh" "$@" >"$work/out" 2>"$work/err" &
    local command=$! window=
    for _ in $(seq 1200); do
        window=$(xdotool search --name '^Talvrin$' 2>/dev/null | head -n 1) && [ -n "$window" ] && break
        kill -0 "$command" 2>/dev/null || break
        sleep 0.1
    done
    if [ -z "$window" ]; then
        fail "no window appeared"
        kill "$command" 2>/dev/null
    else
        sleep 0.5
        xdotool key --window "$window" Escape 2>/dev/null
    fi
    wait "$command"
}

# A display that does not answer: a plain word, a non-zero exit, no window.
DISPLAY=:9876 TALVRIN_HOME="$work/home" bash "$root/scripts/run.sh" >"$work/out" 2>"$work/err"
code=$?
[ "$code" -ne 0 ] || fail "a dead display exited with 0"
grep -q 'does not answer' "$work/err" || fail "a dead display gave no message: $(cat "$work/err")"
[ ! -e "$work/home" ] || fail "a dead display still set up the home directory"

# A home that cannot hold notes: one line that names it and says why, a
# non-zero exit, and nothing built or copied (the build tree stays unmade).
echo "not a directory" >"$work/a-file"
for home in "$work/a-file" "$work/a-file/notes" /proc/self; do
    TALVRIN_HOME="$home" TALVRIN_BUILD="$work/unbuilt" bash "$root/scripts/run.sh" >"$work/out" 2>"$work/err"
    code=$?
    [ "$code" -ne 0 ] || fail "TALVRIN_HOME=$home exited with 0"
    [ "$(cat "$work/out" "$work/err" | grep -c .)" -eq 1 ] && grep -q "^run.sh: $home cannot hold your notes: " "$work/err" ||
        fail "TALVRIN_HOME=$home did not say in one line that it cannot hold notes: $(cat "$work/out" "$work/err")"
    [ ! -e "$work/unbuilt" ] || fail "TALVRIN_HOME=$home still built"
done
grep -q 'a file cannot be created in it' "$work/err" || fail "/proc/self gave no reason: $(cat "$work/err")"

# A home that holds other files, and an older copy of the program.
mkdir -p "$work/home"
echo "someone else's" >"$work/home/other.txt"
echo "an old build" >"$work/home/talvrin.exe"

# A missing FILE: a warning on standard error, an empty window, no save.
run_and_close "$work/missing.txt" || fail "the run with a missing file failed: $(cat "$work/err")"
grep -q 'missing.txt does not exist' "$work/err" || fail "no warning for a missing file: $(cat "$work/err")"
grep -q '^Saved nothing' "$work/out" || fail "the empty run did not say it saved nothing: $(cat "$work/out")"
head -n 1 "$work/out" | grep -q '^Building talvrin.exe in ' || fail "the run did not say first that it builds: $(cat "$work/out")"
cmp -s "$work/home/talvrin.exe" "$TALVRIN_BUILD/bin/talvrin.exe" || fail "the program in the home is not the new build"

# A file opened and closed unchanged: its text is saved into the home.
printf 'Hello from the run command\r\n' >"$work/notes.txt"
run_and_close "$work/notes.txt" || fail "the run with a file failed: $(cat "$work/err")"
saved=$(sed -n 's/^Saved: //p' "$work/out")
[ "$(echo "$saved" | grep -c .)" -eq 1 ] || fail "expected one saved path: $(cat "$work/out")"
case "$saved" in
    "$work/home/Hello_"*.txt) ;;
    *) fail "the saved path is not a save in the home: $saved" ;;
esac
[ -f "$saved" ] && cmp -s "$saved" "$work/notes.txt" || fail "the saved file does not hold the text"
[ "$(cat "$work/home/other.txt")" = "someone else's" ] || fail "another file in the home was changed"
[ "$(ls "$work/home" | wc -l)" -eq 3 ] || fail "the home holds more than the program, the other file and the save: $(ls "$work/home")"

finish "run command: all checks passed"
