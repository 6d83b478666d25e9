#!/usr/bin/env bash
# Packs a built talvrin.exe for Windows users:
#   scripts/package.sh EXE VERSION DIST
# writes DIST/talvrin-VERSION-win64.zip (the executable, README.txt with
# the version and the date filled in, and LICENSE.txt) and
# DIST/SHA256SUMS. The same inputs give the same bytes: the files go in in a fixed order, with fixed
# times and modes and no extra attributes.
set -euo pipefail
exe=$1 version=$2 dist=$3
root=$(cd "$(dirname "$0")/.." && pwd)
name="talvrin-$version-win64"

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
files=(talvrin.exe README.txt LICENSE.txt)
# The time of the commit when there is one (or SOURCE_DATE_EPOCH, when
# set), else a fixed day: the files' times, and the release's date in
# README.txt. Both are Japan's clock and calendar, as its users read them:
# a zip holds its files' local times, and Explorer shows them as they are.
stamp=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 1767225600)}
export TZ=Asia/Tokyo
day=$(date -d "@$stamp" +%Y-%m-%d)
cp "$exe" "$stage/talvrin.exe"
# Windows line ends, and a UTF-8 byte order mark, without which Notepad
# before Windows 10 1903 takes the Japanese for the ANSI code page.
{
    printf '\xEF\xBB\xBF'
    # The title's underline as long as the title with its version.
    sed -e "s/@VERSION@/$version/g; s/@DATE@/$day/g" "$root/docs/README-windows.txt" |
        awk 'NR == 2 && /^=+$/ { gsub(/./, "=", title); print title; next } { title = $0; print }' |
        sed -e 's/$/\r/'
} >"$stage/README.txt"
sed 's/$/\r/' "$root/LICENSE" >"$stage/LICENSE.txt"
(cd "$stage" && chmod 0644 "${files[@]}")
(cd "$stage" && touch -d "@$stamp" "${files[@]}")

mkdir -p "$dist"
dist=$(cd "$dist" && pwd)
rm -f "$dist/$name.zip"
(cd "$stage" && zip -q -X -D "$dist/$name.zip" "${files[@]}")
(cd "$dist" && sha256sum "$name.zip" >SHA256SUMS)
echo "$dist/$name.zip"
