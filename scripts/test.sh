#!/usr/bin/env bash
# Builds everything and runs every test under Wine on a display of its own;
# then builds the same code with the second compiler, Clang, and checks its
# executable too. Arguments go to the first ctest (say, -R NAME).
set -euo pipefail
. "$(dirname "$0")/common.sh"

need_build_tools /usr/bin/Xvfb=xvfb /usr/src/googletest/CMakeLists.txt=googletest \
    /usr/bin/clang++=clang /usr/bin/ld.lld=lld /usr/bin/zip=zip /usr/bin/unzip=unzip \
    /usr/bin/xdotool=xdotool /usr/bin/xdpyinfo=x11-utils \
    /usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1=libfaketime /usr/bin/python3=python3 \
    /usr/bin/openbox=openbox /usr/bin/tmux=tmux
trap 'stop_wine; stop_display' EXIT
trap 'exit 130' INT TERM
start_display
start_wine "$BUILD/wineprefix" unmanaged
configure_and_build
if [ $# -gt 0 ]; then
    ctest --test-dir "$BUILD" --output-on-failure -j "$(nproc)" "$@"
else
    # The run command's test brings a display of its own, so it runs beside
    # the suite, whose serial tests each have the suite's display to
    # themselves; its report follows the suite's.
    ctest --test-dir "$BUILD" --output-on-failure -R '^RunCommand$' >"$BUILD/run-command-test.log" 2>&1 &
    run_command_test=$!
    status=0
    ctest --test-dir "$BUILD" --output-on-failure -j "$(nproc)" -E '^RunCommand$' || status=$?
    wait "$run_command_test" || status=$?
    cat "$BUILD/run-command-test.log"
    [ "$status" -eq 0 ] || exit "$status"
fi

cmake --preset clang -S "$ROOT" -B "$BUILD-clang" >/dev/null
cmake --build "$BUILD-clang" -j "$(nproc)"
ctest --test-dir "$BUILD-clang" --output-on-failure -R '^(Executable\.|ReproducibleExecutable$)'
