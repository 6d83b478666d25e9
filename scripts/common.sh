# shellcheck shell=bash
# Set-up shared by the project's commands; sourced, not run.
# Installs what is missing, builds with the MinGW-w64 preset, and runs
# Windows programs under Wine in a prefix of the build tree's own, on the
# caller's display or on one of its own.
#
# Each function's header names the globals that it reads and sets, its
# arguments, and what it returns, where it has any.

# ---- Constants ----

# The project's root, found from this file's folder without a dirname
# process.
ROOT=${BASH_SOURCE[0]%/*}
[[ $ROOT != "${BASH_SOURCE[0]}" ]] || ROOT=.
ROOT=$(cd "$ROOT/.." && pwd)
readonly ROOT
# shellcheck source=scripts/python.sh
. "$ROOT/scripts/python.sh"
# Wine's loader (a command may name another: CTest's runner names the one
# that CMake found).
WINE=/usr/lib/wine/wine64
# Wine's programs start without the kernel's address-space randomisation:
# under it about one start in two thousand fails, as Wine cannot map
# Windows' shared user data at its fixed address (0x7FFE0000), says
# "failed to map the shared user data" (which WINEDEBUG=-all hides) and
# ends at once with status 1. Without it (setarch -R, which the program's
# children inherit) every start lays out the same addresses.
readonly NO_ASLR=(setarch "$HOSTTYPE" -R)
# The face that stands in for "MS Gothic" under Wine: at the program's
# height it has that face's metrics (a 22-pixel cell, ascent 19, half-width
# and full-width characters 11 and 22 pixels), Japanese glyphs, and a
# glyph that draws for every printable ASCII character.
readonly JAPANESE_FONT=/usr/share/fonts/truetype/bizud-gothic/BIZUDGothic-Regular.ttf
readonly JAPANESE_FACE="BIZ UDGothic"
# Its file and face, as a font link names them.
readonly FONT_LINK="${JAPANESE_FONT##*/},$JAPANESE_FACE"
# The directories of the fonts that Wine sees: the face's alone.
readonly FONT_DIRS=("${JAPANESE_FONT%/*}")

# The build tree: build/ unless TALVRIN_BUILD names another (the release
# command builds in a clean one of its own; a test may set another).
BUILD="${TALVRIN_BUILD:-$ROOT/build}"

# ---- Installing ----

# Installs the Debian packages that are missing, each named by a file that
# it brings, with apt-get (through sudo when not root). Only Wine's are
# installed with their recommends (its fonts and X libraries): any other
# package's would bring fonts that change what Wine's font mapper picks.
# Arguments: [--with-recommends] FILE=PACKAGE...
need_packages() {
    local recommends=(--no-install-recommends)
    if [[ ${1:-} == --with-recommends ]]; then
        recommends=()
        shift
    fi
    local missing=() pair
    for pair in "$@"; do
        [[ -e ${pair%%=*} ]] || missing+=("${pair#*=}")
    done
    [[ ${#missing[@]} -eq 0 ]] && return 0
    local sudo=()
    if [[ $(id -u) -ne 0 ]]; then
        if ! command -v sudo >/dev/null; then
            cannot_install "sudo is not installed" "${missing[@]}"
            return 1
        fi
        sudo=(sudo)
    fi
    echo "Installing: ${missing[*]}"
    # The machine's package database is one for all: commands that install
    # at the same moment take turns at its lock rather than fail.
    local lock=(-o DPkg::Lock::Timeout=600)
    if ! "${sudo[@]}" apt-get "${lock[@]}" update -qq ||
        ! DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get "${lock[@]}" install -y -qq "${recommends[@]}" \
            "${missing[@]}" >/dev/null; then
        [[ ${#sudo[@]} -eq 0 ]] || cannot_install "sudo did not let this user install them" "${missing[@]}"
        return 1
    fi
}

# Says which packages are missing, why they were not installed, and the
# command line that installs them as root.
# Arguments: WHY PACKAGE...
cannot_install() {
    local why=$1
    shift
    echo "The packages $* are missing, and $why: as root, run: apt-get install $*" >&2
}

# What every command needs to build talvrin.exe and run it under Wine,
# each named by a file that it brings: Wine's, which come with their
# recommends, and the rest.
readonly WINE_PACKAGES=(/usr/lib/wine/wine64=wine64 /usr/bin/wineserver=wine)
readonly BUILD_PACKAGES=(
    /usr/bin/cmake=cmake
    /usr/bin/ninja=ninja-build
    /usr/bin/make=make
    /usr/bin/x86_64-w64-mingw32-g++-posix=g++-mingw-w64-x86-64-posix
    "$JAPANESE_FONT=fonts-morisawa-bizud-gothic"
)

# Installs what every command needs, and what the caller names besides.
# Arguments: FILE=PACKAGE... as need_packages takes them.
install_missing() {
    need_packages --with-recommends "${WINE_PACKAGES[@]}"
    need_packages "${BUILD_PACKAGES[@]}" "$@"
}

# Whether install_missing would find everything there, with what the
# caller names besides.
# Arguments: FILE=PACKAGE... as need_packages takes them.
# Returns: 0 when nothing is missing.
all_installed() {
    local pair
    for pair in "${WINE_PACKAGES[@]}" "${BUILD_PACKAGES[@]}" "$@"; do
        [[ -e ${pair%%=*} ]] || return 1
    done
}

# Installs the Japanese input method that the tests type through (uim's
# XIM server with Anthy), and makes the Japanese UTF-8 locale that it and
# Wine run in, once for the machine.
install_input_method() {
    need_packages /usr/bin/uim-xim=uim-xim \
        /usr/lib/x86_64-linux-gnu/uim/plugin/libuim-anthy-utf8.so=uim-anthy \
        /usr/share/i18n/locales/ja_JP=locales
    locale -a 2>/dev/null | grep -qx 'ja_JP.utf8' && return 0
    local sudo=()
    [[ $(id -u) -eq 0 ]] || sudo=(sudo)
    echo "Making the locale ja_JP.UTF-8"
    "${sudo[@]}" localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
}

# ---- A display of the command's own ----

# Starts an Xvfb of the command's own, on a number that the X server picks
# and says through a pipe.
# Globals: sets XVFB_PID and DISPLAY (exported).
start_display() {
    local fifo_dir number
    fifo_dir=$(mktemp -d)
    mkfifo "$fifo_dir/number"
    # -noreset: a bare Xvfb resets itself whenever its last client leaves,
    # and a client that connects meanwhile is refused.
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$fifo_dir/number" >/dev/null 2>&1 &
    XVFB_PID=$!
    read -r number <"$fifo_dir/number"
    rm -rf "$fifo_dir"
    export DISPLAY=":$number"
    use_x_resources
}

# A desktop's display has an X resource database; a bare one has none, and
# then Xlib reads the resource files from disk again at every one of Wine's
# font selections. One resource of our own makes a database that it reads
# once.
# Globals: reads BUILD; sets XENVIRONMENT (exported) unless it is set.
use_x_resources() {
    [[ -n ${XENVIRONMENT:-} ]] && return 0
    local resources="$BUILD/x-resources"
    [[ -d $BUILD ]] || mkdir -p "$BUILD"
    write_whole "$resources" 'Talvrin.resources: a database of its own, read once' || return 1
    export XENVIRONMENT="$resources"
}

# Stops the display that start_display started, quietly when there is
# none: a command's exit trap runs it after stop_wine, and both must run.
# Globals: reads and clears XVFB_PID.
stop_display() {
    [[ -n ${XVFB_PID:-} ]] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
    XVFB_PID=
}

# ---- Building ----

# Configures a build tree with a preset. A tree that an older command
# configured for Make is configured anew: CMake refuses to change a tree's
# generator.
# Globals: reads ROOT.
# Arguments: PRESET (mingw, clang) and TREE.
configure() {
    local preset=$1 tree=$2
    if [[ -f $tree/CMakeCache.txt ]] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$tree/CMakeCache.txt"; then
        rm -rf -- "$tree/CMakeCache.txt" "$tree/CMakeFiles"
    fi
    cmake --preset "$preset" -S "$ROOT" -B "$tree" >/dev/null
}

# Configures the build tree with the MinGW preset, then builds.
# Globals: reads BUILD.
# Arguments: the targets, or none for all.
configure_then_build() {
    configure mingw "$BUILD"
    cmake --build "$BUILD" -j "$(nproc)" "$@"
}

# Whether the run command has the targets named to build: a tree never
# configured, or one in which Ninja finds work. Ninja, called itself, finds
# an up-to-date tree in a few milliseconds, and runs CMake again by itself
# when a CMake file has changed.
# Globals: reads BUILD.
# Arguments: the targets.
# Returns: 0 when there is something to build.
build_needed() {
    [[ ! -f $BUILD/build.ninja ]] || [[ $(ninja -C "$BUILD" -n "$@") != *"no work to do."* ]]
}

# The run command's build of the targets named: it configures only a tree
# that was never configured.
# Globals: reads BUILD.
# Arguments: the targets.
build_for_run() {
    [[ -f $BUILD/build.ninja ]] || configure mingw "$BUILD"
    ninja -C "$BUILD" "$@"
}

# ---- Wine ----

# Runs a Windows program under Wine, without address-space randomisation.
# Globals: reads NO_ASLR and WINE.
# Arguments: the program and its arguments.
run_wine() {
    "${NO_ASLR[@]}" "$WINE" "$@"
}

# Wine maps file names through the locale, so it needs a UTF-8 one.
# Globals: reads LC_ALL, LC_CTYPE, LANG; sets LC_ALL and LANG (exported)
# to C.UTF-8 when none of them names a UTF-8 locale.
use_utf8_locale() {
    case "${LC_ALL:-${LC_CTYPE:-${LANG:-}}}" in
        *UTF-8*|*utf8*|*UTF8*|*utf-8*) ;;
        *) export LC_ALL=C.UTF-8 LANG=C.UTF-8 ;;
    esac
}

# Writes a text and a line end to a file of the build tree's own in one
# step, and only when it changes: a Wine that starts meanwhile reads the
# old whole file or the new, never half of one. The file is for every
# user who runs from the tree to read, as a file made there by a build.
# Arguments: FILE and TEXT.
# Returns: non-zero, saying nothing, when the file is there and this user
# cannot read it (another user's tree), or it cannot be written.
write_whole() {
    local file=$1 text=$2 new
    [[ -f $file ]] && [[ ! -r $file ]] && return 1
    [[ -f $file ]] && [[ $(<"$file") == "$text" ]] && return 0
    new=$(mktemp "$file.XXXXXX" 2>/dev/null) || return 1
    printf '%s\n' "$text" >"$new"
    chmod 644 "$new"
    mv -f "$new" "$file"
}

# Of the machine's fonts, Wine sees only the project's face, through a
# fontconfig file of the build tree's own: any other face could become the
# fallback for a character, and then what the program shows, and whether
# Wine's text shaping holds, would depend on what else is installed.
# Wine's own fonts (Tahoma, Marlett) lie in a directory of their own,
# which it does not see either.
# Globals: reads FONTS_CONF (the file, when set), BUILD and FONT_DIRS;
# sets FONTCONFIG_FILE (exported).
use_project_fonts() {
    local conf="${FONTS_CONF:-$BUILD/fonts.conf}" dir text
    if [[ $conf == */* ]] && [[ ! -d ${conf%/*} ]]; then
        mkdir -p "${conf%/*}"
    fi
    text='<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>'
    for dir in "${FONT_DIRS[@]}"; do
        text+=$'\n'"  <dir>$dir</dir>"
    done
    text+='
  <cachedir>/var/cache/fontconfig</cachedir>
  <cachedir prefix="xdg">fontconfig</cachedir>
</fontconfig>'
    write_whole "$conf" "$text" || return 1
    export FONTCONFIG_FILE="$conf"
}

# Wine's settings for a prefix that is made already, with the project's
# fonts mapped; with "unmanaged", one whose windows Wine frames itself
# (see unmanage_windows). Makes nothing.
# Globals: reads BUILD and FONT_LINK; sets WINEPREFIX, WINEARCH, WINEDEBUG
# and WINEDLLOVERRIDES (exported), and unsets WINESERVER, WINELOADER and
# WINEDLLPATH.
# Arguments: [PREFIX (build/wineprefix unless given) [unmanaged]].
# Returns: non-zero when the prefix is missing, unfinished, made for other
# fonts, or not yet unmanaged as asked.
use_made_prefix() {
    use_utf8_locale
    use_project_fonts
    # Wine takes only an absolute path.
    WINEPREFIX=${1:-$BUILD/wineprefix}
    [[ $WINEPREFIX == /* ]] || WINEPREFIX=$(realpath -m -- "$WINEPREFIX")
    export WINEPREFIX WINEARCH=win64 WINEDEBUG=-all
    # Only the Debian Wine that install_missing installs, with its own
    # server and libraries, whatever the caller's environment names.
    unset WINESERVER WINELOADER WINEDLLPATH
    # No debugger, no .NET or HTML engine to install, and no menu builder:
    # a program started here adds nothing to the desktop's menus or file
    # associations.
    export WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d;winemenubuilder.exe=d"
    # Its marker is written last, once it is whole.
    [[ -f $WINEPREFIX/.talvrin-fonts ]] && [[ $(<"$WINEPREFIX/.talvrin-fonts") == "$FONT_LINK" ]] &&
        { [[ ${2:-} != unmanaged ]] || [[ -f $WINEPREFIX/.talvrin-unmanaged ]]; }
}

# Wine's settings for a prefix, as use_made_prefix sets them, making the
# prefix first when it is not made as asked. Commands started at the same
# moment make it one after the other; one that is made is used as it is,
# without a turn at its lock.
# Arguments: as use_made_prefix takes them.
# Returns: non-zero when the prefix could not be made.
use_prefix() {
    use_made_prefix "$@" && return 0
    [[ -d ${WINEPREFIX%/*} ]] || mkdir -p "${WINEPREFIX%/*}"
    local lock status=0
    exec {lock}>"$WINEPREFIX.lock"
    flock "$lock"
    make_prefix || status=$?
    if [[ $status -eq 0 ]] && [[ ${2:-} == unmanaged ]]; then
        unmanage_windows || status=$?
    fi
    exec {lock}>&-
    return "$status"
}

# Makes the prefix when it is missing. Wine keeps every font it has loaded
# in the prefix's registry and loads it from there ever after: a prefix
# made for another face, or while Wine saw all of the machine's fonts, is
# made anew, and so is one that a stop left unfinished.
# Globals: reads WINEPREFIX and FONT_LINK.
# Returns: non-zero when it could not be made.
make_prefix() {
    # The marker is written last, once the prefix is whole.
    local marker="$WINEPREFIX/.talvrin-fonts" shown
    shown=$(printf %q "$WINEPREFIX")
    if [[ -f $WINEPREFIX/system.reg ]] && [[ ! -e $marker ]]; then
        echo "The Wine prefix $shown was left unfinished (a run stopped while it was made): making it anew"
        unmake_prefix
    elif [[ -f $WINEPREFIX/system.reg ]] && [[ $(<"$marker") != "$FONT_LINK" ]]; then
        echo "The Wine prefix $shown was made for other fonts: making it anew"
        unmake_prefix
    fi
    [[ -f $WINEPREFIX/system.reg ]] && return 0
    echo "Making the Wine prefix $shown (once: 10 to 20 s, and about 700 MB)"
    mkdir -p "$WINEPREFIX"
    # A stop meanwhile (Ctrl+C, a closed terminal) ends all that the making
    # started, the prefix's Wine server among them, and leaves no half-made
    # prefix; the traps that were set before come back after.
    local traps
    traps=$(trap -p INT TERM HUP)
    trap 'unmake_prefix; exit 1' INT TERM HUP
    local log="$WINEPREFIX/wineboot.log" status=0
    if ! run_wine wineboot --init >"$log" 2>&1 || ! map_fonts >>"$log" 2>&1; then
        cat "$log" >&2
        echo "Could not make the Wine prefix $shown" >&2
        status=1
    else
        wineserver -w
        echo "$FONT_LINK" >"$marker"
    fi
    trap - INT TERM HUP
    eval "$traps"
    return "$status"
}

# Once per prefix: the program's "MS Gothic" is the project's face, and the
# message box's face (Tahoma, which "MS Shell Dlg" stands for) takes its
# Japanese glyphs from it too, so that the failure box can be read.
# Globals: reads JAPANESE_FACE and FONT_LINK.
map_fonts() {
    run_wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'MS Gothic' /d "$JAPANESE_FACE" /f &&
        run_wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
            /v Tahoma /t REG_MULTI_SZ /d "$FONT_LINK" /f
}

# Ends the Wine server of the prefix and all that runs in it, and removes
# the prefix.
# Globals: reads WINEPREFIX.
unmake_prefix() {
    wineserver -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
}

# Once per prefix, for a display that no window manager runs on (the
# suite's, the benchmark's): Wine draws each window's title bar and frame
# and runs its window menu itself, as Windows does. A managed window there
# waits up to 2 s, whenever it is hidden, for a manager that never answers;
# DestroyWindow hides the window before the save, so every close would.
# A desktop's prefix (the run command's) stays managed: there the window
# manager gives Talvrin's windows their taskbar entry, Alt+Tab and frame.
# Globals: reads WINEPREFIX.
# Returns: non-zero when the setting could not be made.
unmanage_windows() {
    local marker="$WINEPREFIX/.talvrin-unmanaged"
    [[ -f $marker ]] && return 0
    run_wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || {
        echo "Could not set the windows of the Wine prefix $WINEPREFIX unmanaged" >&2
        return 1
    }
    # Until the server that reg started has gone: a persistent one started
    # while it still runs would not start, and it ends a few seconds later.
    wineserver -w
    touch "$marker"
}

# The prefix (see use_prefix), a persistent server for it, and no debugger:
# a crash fails at once instead of hanging.
# Globals: as use_prefix; sets WINE_STARTED.
# Arguments: as use_prefix.
# Returns: non-zero when the prefix could not be made.
start_wine() {
    use_prefix "$@" || return 1
    # Persistent, so each start is quick; one may already run for the prefix.
    wineserver -p </dev/null >/dev/null 2>&1 || true
    WINE_STARTED=1
    # Start Wine's own services and desktop now, with no pipes of ours:
    # started by a test, they would keep its output open, and CTest would
    # wait for them.
    run_wine cmd.exe /c exit </dev/null >/dev/null 2>&1
}

# Writes the pid of the Wine server that runs for a prefix.
# Arguments: PREFIX.
# Returns: non-zero when none runs.
prefix_server() {
    local pid
    for pid in $(pgrep -x wineserver64; pgrep -x wineserver); do
        if { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$1"; then
            echo "$pid"
            return 0
        fi
    done
    return 1
}

# Writes the X window and the process id of the shown Talvrin window whose
# program is the process STARTED itself (a bare Wine start) or its child
# (the run command's program), as "WINDOW PID". Needs xdotool.
# Arguments: STARTED.
# Returns: non-zero when no such window shows.
talvrin_window_of() {
    local window pid
    for window in $(xdotool search --onlyvisible --name '^Talvrin$' 2>/dev/null); do
        pid=$(xdotool getwindowpid "$window" 2>/dev/null) || continue
        if [[ $pid == "$1" ]] || [[ $(ps -o ppid= -p "$pid" 2>/dev/null | tr -d ' ') == "$1" ]]; then
            echo "$window $pid"
            return 0
        fi
    done
    return 1
}

# Stops the server that start_wine started, quietly when there is none: a
# command's exit trap runs it before stop_display, and both must run.
# Globals: reads and clears WINE_STARTED.
stop_wine() {
    [[ -z ${WINE_STARTED:-} ]] || wineserver -k 2>/dev/null || true
    WINE_STARTED=
}
