# What the shell tests share; sourced, not run. Gives root (the source
# tree), work (a directory removed on exit), fail MESSAGE (counts a failed
# check and says why) and finish SUMMARY (the exit: 0 when no check failed).
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

finish() {
    if [ "$failures" -eq 0 ]; then
        echo "$*"
        exit 0
    fi
    exit 1
}
