# Set-up shared by the project's commands; sourced, not run.
# Installs what is missing, builds with the MinGW-w64 preset, and runs
# Windows programs under Wine in a prefix of the build tree's own.

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# The build tree: build/ unless TALVRIN_BUILD names another (the release
# command builds in a clean one of its own).
BUILD="${TALVRIN_BUILD:-$ROOT/build}"
WINE=/usr/lib/wine/wine64

# Debian packages by the file each one brings, with their recommends only
# when the first argument is --with-recommends (Wine's: its fonts and X
# libraries); any other package would bring fonts that change what Wine's
# font mapper picks.
need_packages() {
    local recommends=--no-install-recommends
    if [ "${1:-}" = --with-recommends ]; then
        recommends=
        shift
    fi
    local missing=() pair
    for pair in "$@"; do
        [ -e "${pair%%=*}" ] || missing+=("${pair#*=}")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update -qq
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $recommends "${missing[@]}" >/dev/null
}

# The face that stands in for "MS Gothic" under Wine: Japanese glyphs, a
# 22-pixel cell at the program's height, half-width and full-width
# characters on a 1:2 grid.
JAPANESE_FONT=/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf

need_build_tools() {
    need_packages --with-recommends \
        /usr/lib/wine/wine64=wine64 \
        /usr/bin/wineserver=wine
    need_packages \
        /usr/bin/cmake=cmake \
        /usr/bin/make=make \
        /usr/bin/x86_64-w64-mingw32-g++-posix=g++-mingw-w64-x86-64-posix \
        "$JAPANESE_FONT=fonts-ipafont-gothic" \
        "$@"
}

configure_and_build() {
    cmake --preset mingw -S "$ROOT" -B "$BUILD" >/dev/null
    cmake --build "$BUILD" -j "$(nproc)" "$@"
}

# Wine maps file names through the locale, so it needs a UTF-8 one.
use_utf8_locale() {
    case "${LC_ALL:-${LC_CTYPE:-${LANG:-}}}" in
        *UTF-8*|*utf8*|*UTF8*|*utf-8*) ;;
        *) export LC_ALL=C.UTF-8 LANG=C.UTF-8 ;;
    esac
}

# A prefix of the build tree's own (or the one given), a persistent server
# for it, and no debugger: a crash fails at once instead of hanging.
start_wine() {
    use_utf8_locale
    export WINEPREFIX="${1:-$BUILD/wineprefix}" WINEARCH=win64 WINEDEBUG=-all
    export WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d"
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        echo "Making the Wine prefix $WINEPREFIX (once)"
        mkdir -p "$WINEPREFIX"
        local log="$WINEPREFIX/wineboot.log"
        if ! "$WINE" wineboot --init >"$log" 2>&1; then
            cat "$log" >&2
            echo "Could not make the Wine prefix $WINEPREFIX" >&2
            return 1
        fi
        wineserver -w
    fi
    # Persistent, so each start is quick; one may already run for the prefix.
    wineserver -p </dev/null >/dev/null 2>&1 || true
    WINE_STARTED=1
    map_fonts
    # Start Wine's own services and desktop now, with no pipes of ours:
    # started by a test, they would keep its output open, and CTest would
    # wait for them.
    "$WINE" cmd.exe /c exit </dev/null >/dev/null 2>&1
}

# Once per prefix: the program's "MS Gothic" is IPAGothic, whatever else is
# installed, and the message box's face (Tahoma, which "MS Shell Dlg"
# stands for) takes its Japanese glyphs from IPAGothic too, so that the
# failure box can be read.
map_fonts() {
    local done="$WINEPREFIX/.talvrin-fonts"
    [ -f "$done" ] && return 0
    "$WINE" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'MS Gothic' /d IPAGothic /f >/dev/null 2>&1 &&
        "$WINE" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
            /v Tahoma /t REG_MULTI_SZ /d "$(basename "$JAPANESE_FONT"),IPAGothic" /f >/dev/null 2>&1 &&
        touch "$done"
}

stop_wine() {
    [ -n "${WINE_STARTED:-}" ] && wineserver -k 2>/dev/null
    WINE_STARTED=
}

# A display of our own: Xvfb picks a free number and says which.
start_display() {
    local fifo
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    # -noreset: a bare Xvfb resets itself whenever its last client leaves,
    # and a client that connects meanwhile is refused.
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
    XVFB_PID=$!
    local number
    read -r number <"$fifo"
    rm -f "$fifo"
    export DISPLAY=":$number"
    use_x_resources
}

# A desktop's display has an X resource database; a bare one has none, and
# then Xlib reads the resource files from disk again at every one of Wine's
# font selections. One resource of our own makes a database that it reads
# once.
use_x_resources() {
    [ -n "${XENVIRONMENT:-}" ] && return 0
    local resources="$BUILD/x-resources"
    mkdir -p "$BUILD"
    echo 'Talvrin.resources: a database of its own, read once' >"$resources"
    export XENVIRONMENT="$resources"
}

stop_display() {
    [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
    XVFB_PID=
}
