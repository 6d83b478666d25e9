#!/usr/bin/env bash
# Makes the release: talvrin.exe built in a clean tree (build-release/),
# the whole test suite run on it, then dist/talvrin-VERSION-win64.zip (the
# executable, README.txt for Windows users and LICENSE.txt) and
# dist/SHA256SUMS. The version is the CMake project's.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export TALVRIN_BUILD="$root/build-release"
rm -rf "$TALVRIN_BUILD" "$TALVRIN_BUILD-clang"
bash "$root/scripts/test.sh"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$TALVRIN_BUILD/CMakeCache.txt")
zip=$(bash "$root/scripts/package.sh" "$TALVRIN_BUILD/bin/talvrin.exe" "$version" "$root/dist")
echo "Released $zip"
cat "$root/dist/SHA256SUMS"
