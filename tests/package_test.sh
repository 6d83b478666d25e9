#!/usr/bin/env bash
# The release zip: exactly the executable, its README and the licence, a
# checksum that matches SHA256SUMS, and the same bytes when packed again.
#   package_test.sh EXE VERSION
. "$(dirname "$0")/checks.sh"
exe=$1 version=$2
zip="talvrin-$version-win64.zip"

bash "$root/scripts/package.sh" "$exe" "$version" "$work/first" >/dev/null || fail "the first packing failed"
sleep 1 # a second later: no time may reach the zip
bash "$root/scripts/package.sh" "$exe" "$version" "$work/second" >/dev/null || fail "the second packing failed"

[ "$(unzip -Z1 "$work/first/$zip" | tr '\n' ' ')" = "talvrin.exe README.txt LICENSE.txt " ] ||
    fail "the zip holds $(unzip -Z1 "$work/first/$zip" | tr '\n' ' ')"
(cd "$work/first" && sha256sum -c --quiet SHA256SUMS) || fail "the checksum does not match SHA256SUMS"
[ "$(cut -d' ' -f3 "$work/first/SHA256SUMS")" = "$zip" ] || fail "SHA256SUMS names $(cat "$work/first/SHA256SUMS")"
cmp -s "$work/first/$zip" "$work/second/$zip" || fail "a second packing gave other bytes"
unzip -q -d "$work/unpacked" "$work/first/$zip"
cmp -s "$exe" "$work/unpacked/talvrin.exe" || fail "the zip's talvrin.exe is not the built one"
grep -q $'\r$' "$work/unpacked/README.txt" || fail "README.txt has no Windows line ends"
grep -q 'Meeti_20240607_140509.txt' "$work/unpacked/README.txt" || fail "README.txt does not say where notes go"
grep -q "This is version $version\." "$work/unpacked/README.txt" || fail "README.txt does not name version $version"
grep -q "certutil -hashfile $zip SHA256" "$work/unpacked/README.txt" || fail "README.txt does not check this zip"
! grep -q '@VERSION@' "$work/unpacked/README.txt" || fail "README.txt still holds @VERSION@"
grep -q 'MIT License' "$work/unpacked/README.txt" || fail "README.txt does not name the licence"
sed 's/$/\r/' "$root/LICENSE" | cmp -s - "$work/unpacked/LICENSE.txt" ||
    fail "LICENSE.txt is not the repository's LICENSE with Windows line ends"

finish "package: $zip checked"
