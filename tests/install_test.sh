#!/usr/bin/env bash
# What a command says when packages are missing and its user cannot
# install them: no sudo at all, or a sudo that refuses. Needs root, to make
# an ordinary user of its own; skipped (77) without it.
#   install_test.sh
# shellcheck source=tests/checks.sh
. "$(dirname "$0")/checks.sh"
[[ $(id -u) -eq 0 ]] || { echo "install: making a user needs root"; exit 77; }
user="talvrin-install-$$"
useradd --no-create-home --shell /bin/bash "$user" || fail "useradd $user failed"
trap 'userdel "$user" 2>/dev/null; rm -rf "$work"' EXIT
chmod 755 "$work"

# A PATH of its own for each case: id, and a sudo that refuses as sudo
# does for a user who is not in the sudoers file, or none.
mkdir -p "$work/no-sudo" "$work/refusing"
ln -s "$(command -v id)" "$work/no-sudo/id"
ln -s "$(command -v id)" "$work/refusing/id"
printf '#!/bin/sh\necho "Sorry, user %s is not allowed to execute this as root." >&2\nexit 1\n' "$user" \
    >"$work/refusing/sudo"
chmod 755 "$work/refusing/sudo"

need="/no/such/file=talvrin-missing-package"
while IFS='|' read -r what path why; do
    said=$(runuser -u "$user" -- env -i PATH="$path" /bin/bash -c '. "$0" && need_packages "$1"' \
        "$ROOT/scripts/common.sh" "$need" 2>&1)
    status=$?
    [[ $status -ne 0 ]] || fail "$what: need_packages succeeded"
    expected="The packages talvrin-missing-package are missing, and $why: as root, run: apt-get install"
    [[ $(tail -n 1 <<<"$said") == "$expected talvrin-missing-package" ]] || fail "$what: it said: $said"
    ! grep -q 'command not found' <<<"$said" || fail "$what: bash's own words: $said"
done <<CASES
no sudo|$work/no-sudo|sudo is not installed
a sudo that refuses|$work/refusing|sudo did not let this user install them
CASES

finish "install: a user who cannot install is told what to run as root"
