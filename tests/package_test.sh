#!/usr/bin/env bash
# The release zip: exactly the executable, its README and the licence, a
# checksum that matches SHA256SUMS, and the same bytes when packed again.
#   package_test.sh EXE VERSION
# shellcheck source=tests/checks.sh
. "$(dirname "$0")/checks.sh"
exe=$1 version=$2
zip="talvrin-$version-win64.zip"

bash "$ROOT/scripts/package.sh" "$exe" "$version" "$work/first" >/dev/null || fail "the first packing failed"
sleep 1 # a second later: no time may reach the zip
bash "$ROOT/scripts/package.sh" "$exe" "$version" "$work/second" >/dev/null || fail "the second packing failed"

[[ "$(unzip -Z1 "$work/first/$zip" | tr '\n' ' ')" = "talvrin.exe README.txt LICENSE.txt " ]] ||
    fail "the zip holds $(unzip -Z1 "$work/first/$zip" | tr '\n' ' ')"
(cd "$work/first" && sha256sum -c --quiet SHA256SUMS) || fail "the checksum does not match SHA256SUMS"
[[ "$(cut -d' ' -f3 "$work/first/SHA256SUMS")" = "$zip" ]] || fail "SHA256SUMS names $(cat "$work/first/SHA256SUMS")"
cmp -s "$work/first/$zip" "$work/second/$zip" || fail "a second packing gave other bytes"
# The files' times and the release's date are Japan's: at 20:05:09 UTC
# on 7 June 2024 it is already 05:05 on 8 June in Tokyo.
SOURCE_DATE_EPOCH=1717790709 bash "$ROOT/scripts/package.sh" "$exe" "$version" "$work/dated" >/dev/null ||
    fail "the dated packing failed"
times=$(TZ=UTC zipinfo -T "$work/dated/$zip" | awk '/ README\.txt$/ { print $(NF - 1) }')
[[ $times == 20240608.0505* ]] || fail "README.txt's time in the zip is $times, not Tokyo's 20240608.0505"
unzip -p "$work/dated/$zip" README.txt | grep -q '(2024-06-08)  The first release\.' ||
    fail "README.txt does not date the release 2024-06-08, Tokyo's day"
unzip -q -d "$work/unpacked" "$work/first/$zip"
cmp -s "$exe" "$work/unpacked/talvrin.exe" || fail "the zip's talvrin.exe is not the built one"
readme="$work/unpacked/README.txt"
[[ "$(head -c 3 "$readme" | od -An -tx1 | tr -d ' ')" = efbbbf ]] || fail "README.txt does not begin with a UTF-8 byte order mark"
[[ "$(head -c 6 "$readme" | tail -c 3 | od -An -tx1 | tr -d ' ')" != efbbbf ]] || fail "README.txt begins with two byte order marks"
[[ "$(grep -c $'\r$' "$readme")" -eq "$(wc -l <"$readme")" ]] || fail "README.txt has lines without a Windows line end"
iconv -f UTF-8 -t UTF-16 "$readme" >/dev/null 2>&1 || fail "README.txt is not well-formed UTF-8"
title=$(sed -n '1{s/^\xEF\xBB\xBF//;s/\r$//;p}' "$readme") underline=$(sed -n '2s/\r$//p' "$readme")
[[ "$title" = "Talvrin $version" ]] && [[ "$underline" = "$(tr -c '\n' '=' <<<"$title")" ]] ||
    fail "README.txt's title is not underlined to its length: \"$title\" over \"$underline\""
# A quoted 「…」 is never broken across lines, so that it can be read and
# searched for as Windows shows it.
broken=$(tr -d '\r' <"$readme" | grep -n '「[^」]*$\|^[^「]*」')
[[ -z "$broken" ]] || fail "README.txt breaks a quoted 「…」 across lines: $broken"
grep -q 'Meeti_20240607_140509.txt' "$readme" || fail "README.txt does not say where notes go"
grep -q "describes Talvrin version $version\." "$readme" || fail "README.txt does not name version $version in English"
grep -q "バージョン $version の" "$readme" || fail "README.txt does not name version $version in Japanese"

# The failure box as the program shows it, taken from the program's own
# source, and found in its executable: the README quotes its caption and
# both lines of its text, each as a line of its own, in the Japanese part
# and again beside the English translation.
literal() { # the text of a wide string constant of the source, \n as a line break
    sed -n "/^const WCHAR $1\[\] =/,/;\$/p" "$ROOT/storage/save_on_close.cpp" |
        grep -o 'L"[^"]*"' | sed 's/^L"//; s/"$//' | tr -d '\n' | sed 's/\\n/\n/g'
}
lines=("$(literal SaveFailedCaption)")
while IFS= read -r line; do lines+=("$line"); done <<<"$(literal SaveFailedText)"
[[ ${#lines[@]} -eq 3 ]] || fail "the failure box's caption and two lines are not found in the source: ${lines[*]}"
exe_text=$(od -An -tx1 -v "$exe" | tr -d ' \n')
english=$(grep -n '^English' "$readme" | head -n 1 | cut -d: -f1)
[[ -n "$english" ]] || fail "README.txt has no English part"
for line in "${lines[@]}"; do
    units=$(printf '%s' "$line" | iconv -f UTF-8 -t UTF-16LE | od -An -tx1 -v | tr -d ' \n')
    [[ -n "$units" ]] && [[ "$exe_text" == *"$units"* ]] || fail "talvrin.exe does not hold \"$line\" as read from its source"
    quoted=$(grep -n -x -F "    $line"$'\r' "$readme" | cut -d: -f1)
    first=$(head -n 1 <<<"$quoted") last=$(tail -n 1 <<<"$quoted")
    [[ -n $first && $first -lt ${english:-0} ]] ||
        fail "the Japanese part of README.txt does not quote \"$line\" as a line of its own"
    [[ -n $last && $last -gt ${english:-0} ]] ||
        fail "the English part of README.txt does not quote \"$line\" as a line of its own"
done
# The first screen of each half, the 45 lines after its title, says what
# keeps a note safe: a fact a row, and how each half says it.
text=$(tr -d '\r' <"$readme")
halves=("$(sed -n '3,47p' <<<"$text")" "$(sed -n "$((english + 1)),$((english + 45))p" <<<"$text")")
while IFS='|' read -r fact japanese english_words; do
    grep -qE "$japanese" <<<"${halves[0]}" || fail "the first screen of the Japanese half does not say $fact"
    grep -qE "$english_words" <<<"${halves[1]}" || fail "the first screen of the English half does not say $fact"
done <<'FACTS'
that the zip is extracted first|zip は.*展開|Extract the zip
where notes go|talvrin\.exe と同じフォルダー|same folder as talvrin\.exe
that Esc closes|Esc キーでも閉じ|Esc key closes
that nothing is saved until the window is closed|閉じるまでは.*保存されません|Nothing is saved until the window is closed
that the failure box means the text is lost|保存エラー.*失われ|保存エラー.*lost
to close the window now and then|ときどき閉じて保存|[Cc]lose the window now and then
not to leave the window open for days|何日も.*開いたまま|Left open for days
why the zip goes elsewhere than Downloads|空にされやすい|Downloads is often emptied
where to extract it|「Talvrin」（%USERPROFILE%\\Talvrin）|%USERPROFILE%\\Talvrin
to try a close with keys that no input method takes|半角で test と|type test in half-width
that the test close is by the close box|右上の × で閉じ|close it with the X
what file the test close makes|test__ で始まる|begins with test__
to copy a text through the right-click menu|「すべて選択」、「コピー」|"すべて選択" \(Select All\)
FACTS
# Its list of how notes are lost names an antivirus program that ends
# Talvrin, in each half.
for words in "ウイルス対策ソフトが、動いている Talvrin を終了" "An antivirus program that ends a running Talvrin"; do
    sed -n '/^【メモが失われるとき/,/^【/p; /^When notes are lost$/,/^If something goes wrong$/p' <<<"$text" |
        grep -qF "$words" || fail "the list of how notes are lost does not say \"$words\""
done
grep -q "certutil -hashfile .*\\$zip SHA256" "$readme" || fail "README.txt does not check this zip"
! grep -q '@[A-Z]*@' "$readme" || fail "README.txt still holds $(grep -o '@[A-Z]*@' "$readme" | head -n 1)"
grep -q 'MIT License' "$readme" || fail "README.txt does not name the licence"
sed 's/$/\r/' "$ROOT/LICENSE" | cmp -s - "$work/unpacked/LICENSE.txt" ||
    fail "LICENSE.txt is not the repository's LICENSE with Windows line ends"

finish "package: $zip checked"
