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

# A file that starts with #! is a command, and can be run as its usage
# line says, by its path; a library that others source is not one.
while read -r mode _ _ name; do
    if [[ $(head -c 2 "$name") == '#!' ]]; then
        [[ $mode == 100755 ]] || fail "$name starts with #! but has no run bit in git"
    else
        [[ $mode == 100644 ]] || fail "$name is a library to source, but has a run bit in git"
    fi
done < <(git ls-files -s '*.sh' .ci/run)

finish "ShellCheck: ${#files[@]} shell files pass at warning level"
