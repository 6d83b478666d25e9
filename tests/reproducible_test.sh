#!/usr/bin/env bash
# The same sources give the same talvrin.exe wherever and whenever they are
# built: a second build of a copy of the sources, in another directory and
# later, with the same toolchain, must match the first byte for byte.
#   reproducible_test.sh TOOLCHAIN_FILE BUILD_TYPE EXE
set -euo pipefail
toolchain=$1 type=$2 exe=$3
# shellcheck source=scripts/common.sh
. "$(dirname "$0")/../scripts/common.sh"
copy=$(mktemp -d /tmp/talvrin-elsewhere-XXXXXXXX)
trap 'rm -rf "$copy"' EXIT
cp -r "$ROOT/CMakeLists.txt" "$ROOT/cmake" "$ROOT/storage" "$ROOT/window" "$ROOT/harness" "$ROOT/bench" "$ROOT/tests" \
    "$copy/"
cmake -S "$copy" -B "$copy/another-build-tree" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE="$type" \
    -DTALVRIN_TESTS=OFF >/dev/null
cmake --build "$copy/another-build-tree" --target talvrin >/dev/null
again="$copy/another-build-tree/bin/talvrin.exe"
if ! cmp -s "$exe" "$again"; then
    echo "FAILED: a build in $copy differs from $exe:"
    cmp -l "$exe" "$again" | head -n 20
    exit 1
fi
echo "reproducible: $(stat -c %s "$exe") bytes, sha256 $(sha256sum "$exe" | cut -d' ' -f1)"
