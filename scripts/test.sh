#!/usr/bin/env bash
# Builds everything and runs every test under Wine on a display of its own.
set -euo pipefail
. "$(dirname "$0")/common.sh"

need_build_tools /usr/bin/Xvfb=xvfb /usr/src/googletest/CMakeLists.txt=googletest
trap 'stop_wine; stop_display' EXIT
trap 'exit 130' INT TERM
start_display
start_wine
configure_and_build
ctest --test-dir "$BUILD" --output-on-failure -j "$(nproc)" "$@"
