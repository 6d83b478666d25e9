#!/usr/bin/env bash
# The run command's set-up, as one step: installs what is missing, builds
# talvrin.exe, one run at a time, and makes its Wine prefix once
# (build/run-prefix, or the one that TALVRIN_PREFIX names, apart from the
# tests'). With --look it only looks, as scripts/run.sh has it do beside
# the run command's own start: it installs, builds and makes nothing, and
# finds "work" when any of that is to do (into a configured build tree
# it writes only fonts.conf and x-resources, which Wine reads, when they
# change).
#
# Either way it asks whether the X display answers, and writes its
# findings into OUT, each word NUL-terminated: the words that start Wine,
# and an empty word; the environment that the program is to run with (in
# which TALVRIN_PROGRAM names the built talvrin.exe), and an empty word;
# "answers" or "silent"; "ready", or "work" when the look found something
# to do; and "end". (What the program runs with comes first: it is
# written while the display and Ninja answer.)
#   scripts/run_setup.sh [--look] OUT
set -euo pipefail
here=${0%/*}
[[ $here != "$0" ]] || here=.
# shellcheck source=scripts/common.sh
. "$here/common.sh"
look=
if [[ $1 == --look ]]; then
    look=1
    shift
fi
out=$1
prefix="${TALVRIN_PREFIX:-$BUILD/run-prefix}"
# Paths are shown as the shell quotes them (printf %q) in a UTF-8 locale,
# as the run command shows them.
use_utf8_locale
# Ninja and xprop come with what is installed.
[[ -n $look ]] || install_missing /usr/bin/xprop=x11-utils

exec {findings}>"$out"
# Ninja's look at the tree, and the display's answer, with whether the
# display has a resource database of its own (see use_x_resources), come
# while what the program runs with is written.
exec {to_build}< <(if build_needed talvrin; then echo work; fi)
# (timeout in the foreground: Ctrl+C reaches xprop, which a display that
# gives no answer keeps waiting, and the look ends at once.)
exec {answer}< <(
    if resources=$(timeout --foreground 10 xprop -root RESOURCE_MANAGER 2>/dev/null); then
        if [[ $resources == *=* ]]; then echo answers own; else echo answers none; fi
    else
        echo silent none
    fi)
export TALVRIN_PROGRAM="$BUILD/bin/talvrin.exe"

# The words that start Wine, the environment, and the display's answer;
# with an argument, the program's own X resources when the display has
# none.
write_what_it_runs_with() {
    printf '%s\0' "${NO_ASLR[@]}" "$WINE" '' >&"$findings"
    env -0 >&"$findings"
    local display database
    read -r display database <&"$answer" || true
    # No answer at all (the answer's process was stopped) is silence.
    [[ -n $display ]] || display=silent
    # (A database that cannot be written is only a slower start.)
    if [[ $database != own ]] && [[ -n ${1:-} ]] && use_x_resources; then
        printf '%s\0' "XENVIRONMENT=$XENVIRONMENT" >&"$findings"
    fi
    printf '\0%s\0' "$display" >&"$findings"
}

if [[ -n $look ]]; then
    # The look writes nothing into a tree that is not configured.
    # (Wine runs only in a prefix of the user's own.)
    if [[ -f $BUILD/build.ninja ]] && all_installed && use_made_prefix "$prefix" && [[ -O $WINEPREFIX ]]; then
        verdict=ready
    else
        verdict=work
    fi
    # A tree not yet set up gets no resource file of its own from a look.
    if [[ $verdict == ready ]]; then
        write_what_it_runs_with resources
    else
        write_what_it_runs_with
    fi
    read -r build_work <&"$to_build" || true
    [[ -z $build_work ]] || verdict=work
    printf '%s\0' "$verdict" end >&"$findings"
    exit 0
fi

read -r build_work <&"$to_build" || true
if [[ -n $build_work ]] && [[ -d $BUILD ]] && [[ ! -w $BUILD ]]; then
    echo "run.sh: talvrin.exe needs building in $(printf %q "$BUILD"), which is another user's tree: run from a" \
        "checkout of your own, or set TALVRIN_BUILD to a directory of your own." >&2
    exit 1
fi
# Runs that build take turns here, and the lock goes with this step; a
# tree with nothing to build needs no turn.
if [[ -n $build_work ]]; then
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
# A tree or prefix of another user's is said as such, with what to do:
# Wine runs only in a prefix of the user's own, and a build needs a tree
# that the user can write.
if [[ -e $prefix ]] && [[ ! -O $prefix ]]; then
    echo "run.sh: the Wine prefix $(printf %q "$prefix") belongs to another user, and Wine runs only in a prefix" \
        "of your own: set TALVRIN_PREFIX to a directory of your own, or run from a checkout of your own." >&2
    exit 1
fi
if ! use_project_fonts || ! use_x_resources; then
    echo "run.sh: the build tree $(printf %q "$BUILD") is another user's, and its settings for Wine cannot be" \
        "read or written: run from a checkout of your own, or set TALVRIN_BUILD to a directory of your own." >&2
    exit 1
fi
# A prefix that cannot be made where it is named is said in the command's
# words, with what to do, before Wine is asked to make it.
if ! why=$(mkdir -p -- "$prefix" 2>&1); then
    why=${why##*: }
elif [[ ! -w $prefix ]]; then
    why="it cannot be written"
else
    why=
fi
if [[ -n $why ]]; then
    echo "run.sh: the Wine prefix $(printf %q "$prefix") cannot be made there ($why): set TALVRIN_PREFIX to a" \
        "directory that you can write, or leave it unset for $(printf %q "$BUILD/run-prefix")." >&2
    exit 1
fi
use_prefix "$prefix" || exit 1
write_what_it_runs_with resources
printf '%s\0' ready end >&"$findings"
