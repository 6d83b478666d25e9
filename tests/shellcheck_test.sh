#!/usr/bin/env bash
# Every shell file of the tree, the entry points and the libraries they
# source alike, passes ShellCheck at warning level.
#   tests/shellcheck_test.sh
# shellcheck source=tests/checks.sh
. "$(dirname "$0")/checks.sh"

cd "$ROOT" || fail "no source tree at $ROOT"
mapfile -t files < <(git ls-files '*.sh' .ci/run)
[[ ${#files[@]} -gt 0 ]] || fail "git finds no shell files in $ROOT"
shellcheck --external-sources --source-path=SCRIPTDIR --source-path=. --severity=warning "${files[@]}" >"$work/out" 2>&1 ||
    fail "ShellCheck finds fault: $(cat "$work/out")"

finish "ShellCheck: ${#files[@]} shell files pass at warning level"
