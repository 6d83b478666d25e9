#!/usr/bin/env bash
# Measures how soon the run command shows its window on a later start,
# against a bare Wine start of the same talvrin.exe in the same prefix:
# the time from the start of the command to the window being shown, taken
# in turns, RUNS of each (15 unless RUNS says), in two states: with no
# Wine server running before either, as at a desktop's first note, and
# with the prefix's server running, as when another note is open. With
# BEFORE naming another clone of the project (the tree before a change,
# say), that tree's run command is timed too, in the same turns, with its
# own build tree. Not a test. It brings its own display, with a window
# manager as a desktop has, and its own notes directory.
#   [RUNS=N] [BEFORE=DIR] bench/bench_start.sh
set -euo pipefail
# shellcheck source=scripts/common.sh
. "$(dirname "$0")/../scripts/common.sh"
runs=${RUNS:-15}

install_missing /usr/bin/Xvfb=xvfb /usr/bin/xdotool=xdotool /usr/bin/openbox=openbox \
    /usr/bin/xprop=x11-utils "$PYTHON=python3"
prefix="$BUILD/run-prefix"
if server=$(prefix_server "$prefix"); then
    echo "bench_start.sh: a Wine server (pid $server) runs for $prefix: close its windows first, so that each" \
        "state starts as it says" >&2
    exit 1
fi
work=$(mktemp -d)
trap '[[ -z ${persistent:-} ]] || wineserver -k; kill "${window_manager:-}" 2>/dev/null; stop_display; rm -rf "$work"' EXIT
start_display
openbox --sm-disable >/dev/null 2>&1 &
window_manager=$!
home="$work/notes"
export TALVRIN_HOME=$home TALVRIN_PREFIX=$prefix

# What is timed: the run command, a bare Wine start, and the run command
# of the tree before when there is one, each with a name for its lines.
names=("run command" "bare Wine")
commands=("bash $(printf %q "$ROOT/scripts/run.sh")" "$(printf '%q ' "${NO_ASLR[@]}" "$WINE" "$home/talvrin.exe")")
if [[ -n ${BEFORE:-} ]]; then
    names+=("the tree before")
    commands+=("bash $(printf %q "$(cd "$BEFORE" && pwd)/scripts/run.sh")")
fi

# The first start of each run command builds and makes what a later one
# finds made.
for command in "${commands[0]}" "${commands[2]:-}"; do
    [[ -n $command ]] || continue
    eval "exec $command" >/dev/null 2>&1 &
    first=$!
    until xdotool search --onlyvisible --name '^Talvrin$' >/dev/null 2>&1; do sleep 0.2; done
    kill -TERM "$first"
    wait "$first" || true
done
use_prefix "$prefix" >/dev/null
wineserver -w

# Seconds from the start of a command until its window is shown (see
# shown_after.py, which then closes it and waits for the command); then,
# with no persistent server, the prefix's server is waited for.
shown_after() {
    "$PYTHON" "$ROOT/bench/shown_after.py" "$@"
    [[ -n $persistent ]] || wineserver -w
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Each state in turn; in each, the commands take turns going first, so
# that none always follows another's close.
persistent=
for state in "no Wine server running" "the prefix's Wine server running"; do
    if [[ $state == the* ]]; then
        # The server, and the prefix's services that a first program starts,
        # as another open note leaves them.
        wineserver -p
        persistent=1
        run_wine cmd.exe /c exit </dev/null >/dev/null 2>&1
    fi
    count=${#commands[@]}
    for ((k = 0; k < count; k++)); do : >"$work/times.$k"; done
    for i in $(seq "$runs"); do
        line="$state, turn $i:"
        for ((j = 0; j < count; j++)); do
            k=$(((i + j) % count))
            eval "shown_after ${commands[k]}" >>"$work/times.$k"
        done
        for ((k = 0; k < count; k++)); do
            line+=" ${names[k]} $(tail -n 1 "$work/times.$k") s,"
        done
        echo "${line%,}"
    done
    bare=$(median <"$work/times.1")
    line="$state: median of $runs, in turns:"
    for ((k = 0; k < count; k++)); do
        median=$(median <"$work/times.$k")
        line+=" ${names[k]} $median s"
        ((k == 1)) || line+=" ($(awk -v a="$median" -v b="$bare" 'BEGIN { printf "%.2f", a / b }') times bare Wine)"
        line+=","
    done
    echo "${line%,}"
done
echo "($(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg), $(date +%Y-%m-%d))"
