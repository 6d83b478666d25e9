#!/usr/bin/env bash
# The commands' Wine prefix: one made for other fonts (an older face, or
# while Wine saw all of the machine's fonts, which its registry keeps) is
# made anew with the project's face; a current one is kept as it is.
# shellcheck source=tests/checks.sh
. "$(dirname "$0")/checks.sh"
BUILD=$work
prefix="$work/prefix"

# A prefix that a stop left unfinished (its registry written, its marker
# not) is said as such, in the command's words alone; what follows its
# removal is Wine's part, which this case leaves out.
mkdir -p "$work/unfinished"
touch "$work/unfinished/system.reg"
(
    run_wine() { return 1; }
    WINEPREFIX="$work/unfinished" make_prefix
) >"$work/out" 2>&1
grep -q 'was left unfinished (a run stopped while it was made): making it anew' "$work/out" ||
    fail "an unfinished prefix is not said as such: $(cat "$work/out")"
! grep -q 'other fonts\|No such file\|line [0-9]*:' "$work/out" || fail "an unfinished prefix is said wrongly: $(cat "$work/out")"

# What an older command left: a prefix whose marker names no face.
mkdir -p "$prefix"
touch "$prefix/system.reg" "$prefix/.talvrin-fonts" "$prefix/left-by-the-old-prefix"
start_wine "$prefix" >"$work/out" 2>&1 || fail "start_wine failed: $(cat "$work/out")"
grep -q 'was made for other fonts' "$work/out" || fail "no word of the old prefix: $(cat "$work/out")"
[[ ! -e "$prefix/left-by-the-old-prefix" ]] || fail "the old prefix was kept"
[[ "$(cat "$prefix/.talvrin-fonts")" = "$FONT_LINK" ]] || fail "the marker holds $(cat "$prefix/.talvrin-fonts")"
run_wine reg query 'HKCU\Software\Wine\Fonts\Replacements' /v 'MS Gothic' 2>/dev/null | grep -q "$JAPANESE_FACE" ||
    fail "MS Gothic is not replaced by $JAPANESE_FACE"
stop_wine

# The same prefix again: current, so kept.
touch "$prefix/made-by-this-prefix"
start_wine "$prefix" >"$work/out" 2>&1 || fail "the second start_wine failed: $(cat "$work/out")"
[[ -e "$prefix/made-by-this-prefix" ]] || fail "a current prefix was made anew"
stop_wine

finish "prefix: an old one made anew, a current one kept"
