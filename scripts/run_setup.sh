#!/usr/bin/env bash
# The run command's set-up, as one step: builds talvrin.exe, one run at a
# time, and makes its Wine prefix once (build/run-prefix, or the one that
# TALVRIN_PREFIX names, apart from the tests'). Then writes into DIR what
# the program is to run with, each NUL-separated: the words that start Wine
# (DIR/command) and the environment (DIR/environment), in which
# TALVRIN_PROGRAM names the built talvrin.exe.
#   scripts/run_setup.sh DIR
set -euo pipefail
here=${0%/*}
[[ $here != "$0" ]] || here=.
# shellcheck source=scripts/common.sh
. "$here/common.sh"
dir=$1
prefix="${TALVRIN_PREFIX:-$BUILD/run-prefix}"
# Paths are shown as the shell quotes them (printf %q) in a UTF-8 locale,
# as the run command shows them.
use_utf8_locale

# Runs that build take turns here, and the lock goes with this step; a
# tree with nothing to build needs no turn.
if build_needed talvrin; then
    [[ -d $BUILD ]] || mkdir -p "$BUILD"
    exec {lock}>"$BUILD/run.lock"
    if ! flock -n "$lock"; then
        echo "Waiting for another run to finish building in $(printf %q "$BUILD")"
        flock "$lock"
    fi
    # The run that held the turn may have built it all meanwhile.
    if build_needed talvrin; then
        echo "Building talvrin.exe in $(printf %q "$BUILD")"
        if ! built=$(build_for_run talvrin 2>&1); then
            printf '%s\n' "$built" >&2
            echo "run.sh: talvrin.exe could not be built in $(printf %q "$BUILD"): the build's words are above." >&2
            exit 1
        fi
    fi
fi
# The display's own resource database when it has one, else one of ours.
if ! xprop -root RESOURCE_MANAGER 2>/dev/null | grep -q '='; then
    use_x_resources
fi
use_prefix "$prefix"
export TALVRIN_PROGRAM="$BUILD/bin/talvrin.exe"
printf '%s\0' "${NO_ASLR[@]}" "$WINE" >"$dir/command"
env -0 >"$dir/environment"
