#!/usr/bin/env bash
# Benchmarks talvrin.exe against the floor program and Wine's notepad and
# writes docs/benchmarks.md with a plot, docs/benchmarks.png.
#   bench/bench.sh            5 runs of each workload below
#   RUNS=3 WORKLOADS="ascii:1 japanese:1" bench/bench.sh
# Putting text into Wine's edit control dominates. Text without spaces is
# slower to lay out than prose, and a character that the program's face
# lacks (the emoji of "mixed", the rare kanji of "fallback") is far slower
# still: Wine draws every run of text holding one through font fallback.
set -euo pipefail
# shellcheck source=scripts/common.sh
. "$(dirname "$0")/../scripts/common.sh"

RUNS=${RUNS:-5}
WORKLOADS=${WORKLOADS:-ascii:1 ascii:4 ascii:16 japanese:1 japanese:4 japanese:16 mixed:1 mixed:4 fallback:1 fallback:4}
# Without their recommends, which would change the machine's fonts.
install_missing /usr/bin/Xvfb=xvfb /usr/bin/gnuplot=gnuplot-nox "$PYTHON=python3"
configure_then_build --target talvrin floor bench >/dev/null

work=$(mktemp -d)
trap 'stop_wine; stop_display; rm -rf "$work"' EXIT
start_display
# No window manager runs on the benchmark's display: unmanaged windows spare
# each close Wine's two-second wait for a manager to withdraw the window.
start_wine "$BUILD/bench-prefix" unmanaged
mkdir -p "$work/talvrin"
cp "$BUILD/bin/talvrin.exe" "$work/talvrin/"
cp "$BUILD/bin/floor.exe" "$work/"
winpath() { run_wine winepath -w "$1" 2>/dev/null; }

# What the figures were measured under: absolute times differ severalfold
# between machines and with their load, ratios within one run do not.
conditions="$BUILD/bench-conditions.tsv"
{
    printf 'date\t%s\n' "$(date -u '+%Y-%m-%d %H:%M UTC')"
    printf 'cores\t%s\n' "$(nproc)"
    printf 'processor\t%s\n' "$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
    printf 'wine\t%s\n' "$(run_wine --version)"
    printf 'load_start\t%s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
} >"$conditions"
started=$(date +%s)
cp "$BUILD/bin/bench.exe" "$work/"
# shellcheck disable=SC2086
run_wine "$work/bench.exe" "$(winpath "$work")" "$(winpath "$work/talvrin/talvrin.exe")" \
    "$(winpath "$work/floor.exe")" "$RUNS" $WORKLOADS
elapsed=$(( $(date +%s) - started ))
printf 'load_end\t%s\n' "$(cut -d' ' -f1-3 /proc/loadavg)" >>"$conditions"
cp "$work/results.tsv" "$BUILD/bench-results.tsv"
cp "$work/faces.tsv" "$BUILD/bench-faces.tsv"
cp "$work/coverage.tsv" "$BUILD/bench-coverage.tsv"

size=$(stat -c %s "$BUILD/bin/talvrin.exe")
python3 "$ROOT/bench/report.py" "$BUILD/bench-results.tsv" "$BUILD/bench-faces.tsv" "$BUILD/bench-coverage.tsv" \
    "$conditions" "$BUILD/bench-summary.tsv" "$size" "$elapsed" "$RUNS" \
    > "$ROOT/docs/benchmarks.md"
cp "$BUILD/bench-results.tsv" "$ROOT/docs/benchmarks-raw.tsv"
gnuplot -e "results='$BUILD/bench-summary.tsv'; output='$ROOT/docs/benchmarks.png'" "$ROOT/bench/plot.gp"
echo "Wrote docs/benchmarks.md and docs/benchmarks.png in ${elapsed} s"
