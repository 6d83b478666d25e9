#!/usr/bin/env bash
# Builds everything and runs every test under Wine on a display of its own;
# then builds the same code with the second compiler, Clang, and checks its
# executable too. Arguments go to the first ctest (say, -R NAME).
set -euo pipefail
# shellcheck source=scripts/common.sh
. "$(dirname "$0")/common.sh"

install_missing /usr/bin/Xvfb=xvfb /usr/src/googletest/CMakeLists.txt=googletest \
    /usr/bin/clang++=clang /usr/bin/ld.lld=lld /usr/bin/zip=zip /usr/bin/unzip=unzip \
    /usr/bin/xdotool=xdotool /usr/bin/xdpyinfo=x11-utils /usr/bin/xwininfo=x11-utils \
    /usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1=libfaketime "$PYTHON=python3" \
    /usr/bin/openbox=openbox /usr/bin/tmux=tmux /usr/bin/shellcheck=shellcheck
install_input_method
trap 'stop_wine; stop_display' EXIT
trap 'exit 130' INT TERM
# Every test's world is this command's own: its display (start_display),
# its Wine prefixes and servers, fontconfig's cache in the build tree, and
# no session bus or terminal server of the caller's for Wine or a test to
# reach.
export XDG_CACHE_HOME="$BUILD/cache"
unset DBUS_SESSION_BUS_ADDRESS TMUX TMUX_TMPDIR
start_display
start_wine "$BUILD/wineprefix" unmanaged
# The run command's own prefix, which its test uses as a user's run would,
# is made meanwhile.
use_prefix "$BUILD/run-prefix" &
run_prefix=$!
configure_then_build
wait "$run_prefix"
ctest --test-dir "$BUILD" --output-on-failure -j "$(nproc)" "$@"

configure clang "$BUILD-clang"
cmake --build "$BUILD-clang" -j "$(nproc)"
ctest --test-dir "$BUILD-clang" --output-on-failure -R '^(Executable\.|ReproducibleExecutable$)'
