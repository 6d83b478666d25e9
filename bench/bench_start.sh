#!/usr/bin/env bash
# Measures how soon the run command shows its window on a later start,
# against a bare Wine start of the same talvrin.exe in the same prefix:
# the time from the start of the command to the window being shown, taken
# in turns, RUNS of each (15 unless RUNS says), in two states: with no
# Wine server running before either, as at a desktop's first note, and
# with the prefix's server running, as when another note is open. Not a
# test. It brings its own display, with a window
# manager as a desktop has, and its own notes directory.
#   bench/bench_start.sh
set -euo pipefail
# shellcheck source=scripts/common.sh
. "$(dirname "$0")/../scripts/common.sh"
runs=${RUNS:-15}

install_missing /usr/bin/Xvfb=xvfb /usr/bin/xdotool=xdotool /usr/bin/openbox=openbox \
    /usr/bin/xdpyinfo=x11-utils /usr/bin/xprop=x11-utils /usr/bin/python3=python3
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

# The first start builds and makes what a later one finds made.
bash "$ROOT/scripts/run.sh" >/dev/null 2>&1 &
first=$!
until xdotool search --onlyvisible --name '^Talvrin$' >/dev/null 2>&1; do sleep 0.2; done
kill -TERM "$first"
wait "$first" || true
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

# Each state in turn; in each, each command goes first in every other turn,
# so that neither always follows the other's close.
persistent=
for state in "no Wine server running" "the prefix's Wine server running"; do
    if [[ $state == the* ]]; then
        # The server, and the prefix's services that a first program starts,
        # as another open note leaves them.
        wineserver -p
        persistent=1
        run_wine cmd.exe /c exit </dev/null >/dev/null 2>&1
    fi
    : >"$work/run" && : >"$work/bare"
    for i in $(seq "$runs"); do
        if ((i % 2 == 1)); then
            shown_after bash "$ROOT/scripts/run.sh" >>"$work/run"
            shown_after "${NO_ASLR[@]}" "$WINE" "$home/talvrin.exe" >>"$work/bare"
        else
            shown_after "${NO_ASLR[@]}" "$WINE" "$home/talvrin.exe" >>"$work/bare"
            shown_after bash "$ROOT/scripts/run.sh" >>"$work/run"
        fi
        echo "$state, turn $i: run command $(tail -n 1 "$work/run") s, bare Wine $(tail -n 1 "$work/bare") s"
    done
    run=$(median <"$work/run") bare=$(median <"$work/bare")
    echo "$state: median of $runs, in turns: run command ${run} s, bare Wine ${bare} s, ratio" \
        "$(awk -v a="$run" -v b="$bare" 'BEGIN { printf "%.2f", a / b }')"
done
echo "($(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg), $(date +%Y-%m-%d))"
