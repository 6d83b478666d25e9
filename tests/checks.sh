# shellcheck shell=bash
# What the shell tests share; sourced, not run. Gives what the commands'
# set-up gives (ROOT, the source tree, among it), work (a directory removed
# on exit), fail MESSAGE (counts a failed check and says why) and finish
# SUMMARY (the exit: 0 when no check failed).
set -uo pipefail
# shellcheck source=scripts/common.sh
. "${BASH_SOURCE[0]%/*}/../scripts/common.sh"
# shellcheck disable=SC2034 # for the tests that source this file
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

finish() {
    if [[ "$failures" -eq 0 ]]; then
        echo "$*"
        exit 0
    fi
    exit 1
}
