#!/usr/bin/env bash
# Builds everything and runs every test under Wine on a display of its own;
# then builds the same code with the second compiler, Clang, and checks its
# executable too.
#   scripts/test.sh                 every test, as CI runs them
#   scripts/test.sh CTEST_ARGUMENT...  only the CTest entries that the
#                                   arguments select (say, -R NAME), with
#                                   what they need: no Clang tree
#   scripts/test.sh --storage [GTEST_FILTER]
#                                   the storage tests alone, with no display
#                                   (Wine's null graphics driver)
set -euo pipefail
# shellcheck source=scripts/common.sh
. "$(dirname "$0")/common.sh"

# Every test's world is this command's own: its display (start_display),
# its Wine prefixes and servers, fontconfig's cache in the build tree, and
# no session bus or terminal server of the caller's for Wine or a test to
# reach.
export XDG_CACHE_HOME="$BUILD/cache"
unset DBUS_SESSION_BUS_ADDRESS TMUX TMUX_TMPDIR

# The storage tests need windows but no screen: in a prefix of their own
# whose graphics driver is Wine's null one, they run with no display.
# Arguments: [GTEST_FILTER].
storage_loop() {
    install_missing /usr/src/googletest/CMakeLists.txt=googletest
    unset DISPLAY
    use_prefix "$BUILD/storage-prefix"
    if [[ ! -f $WINEPREFIX/.talvrin-null-graphics ]]; then
        run_wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
        wineserver -w
        touch "$WINEPREFIX/.talvrin-null-graphics"
    fi
    trap stop_wine EXIT
    start_wine "$BUILD/storage-prefix"
    configure_then_build --target storage_tests
    WINEDEBUG=fixme-all run_wine "$BUILD/bin/storage_tests.exe" --gtest_filter="${1:-*}"
}

if [[ ${1:-} == --storage ]]; then
    storage_loop "${2:-}"
    exit
fi

# The input method is installed only when its test may run: with no
# arguments, or with a pattern that takes its entry.
pattern=
for ((i = 1; i < $#; i++)); do
    [[ ${!i} != -R ]] || { j=$((i + 1)); pattern=${!j}; }
done
install_missing /usr/bin/Xvfb=xvfb /usr/src/googletest/CMakeLists.txt=googletest \
    /usr/bin/clang++=clang /usr/bin/ld.lld=lld /usr/bin/zip=zip /usr/bin/unzip=unzip \
    /usr/bin/xdotool=xdotool /usr/bin/xdpyinfo=x11-utils /usr/bin/xwininfo=x11-utils \
    /usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1=libfaketime "$PYTHON=python3" \
    /usr/bin/openbox=openbox /usr/bin/tmux=tmux /usr/bin/shellcheck=shellcheck
if [[ $# -eq 0 ]] || [[ InputMethod =~ $pattern ]]; then
    install_input_method
fi
trap 'stop_wine; stop_display' EXIT
trap 'exit 130' INT TERM
start_display
start_wine "$BUILD/wineprefix" unmanaged
# The run command's own prefix, which its test uses as a user's run would,
# is made meanwhile.
use_prefix "$BUILD/run-prefix" &
run_prefix=$!
configure_then_build
wait "$run_prefix"
ctest --test-dir "$BUILD" --output-on-failure -j "$(nproc)" "$@"
[[ $# -eq 0 ]] || exit 0

configure clang "$BUILD-clang"
cmake --build "$BUILD-clang" -j "$(nproc)"
ctest --test-dir "$BUILD-clang" --output-on-failure -R '^(Executable\.|ReproducibleExecutable$)'
