#!/usr/bin/env bash
# The run command's set-up, as one step: builds talvrin.exe, one run at a
# time, and makes its Wine prefix once (build/run-prefix, or the one that
# TALVRIN_PREFIX names, apart from the tests'). Then writes into DIR what
# the program is to run with, each NUL-separated: the words that start Wine
# (DIR/command) and the environment (DIR/environment), in which
# TALVRIN_PROGRAM names the built talvrin.exe.
#   scripts/run_setup.sh DIR
set -euo pipefail
. "$(dirname "$0")/common.sh"
dir=$1
prefix="${TALVRIN_PREFIX:-$BUILD/run-prefix}"

# Runs started together take turns here, and the lock goes with this step.
[ -d "$BUILD" ] || mkdir -p "$BUILD"
exec {lock}>"$BUILD/run.lock"
if ! flock -n "$lock"; then
    echo "Waiting for another run to finish building in $BUILD"
    flock "$lock"
fi
if [ -f "$prefix/system.reg" ]; then
    echo "Building talvrin.exe in $BUILD"
else
    echo "Building talvrin.exe in $BUILD, then making a Wine prefix for it (the first time only: about 25 s)"
fi
if ! built=$(build_for_run talvrin 2>&1); then
    printf '%s\n' "$built" >&2
    echo "run.sh: talvrin.exe could not be built in $BUILD." >&2
    exit 1
fi
# The display's own resource database when it has one, else one of ours.
if ! xprop -root RESOURCE_MANAGER 2>/dev/null | grep -q '='; then
    use_x_resources
fi
use_prefix "$prefix"
export TALVRIN_PROGRAM="$BUILD/bin/talvrin.exe"
printf '%s\0' "${NO_ASLR[@]}" "$WINE" >"$dir/command"
env -0 >"$dir/environment"
