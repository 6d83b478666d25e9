#!/usr/bin/env bash
# Takes docs/screenshot.png: Talvrin under Wine on an Xvfb display of its
# own, with its title bar and frame, showing a short sample text in
# Japanese and English whose last line names the file it is saved as.
set -euo pipefail
# shellcheck source=scripts/common.sh
. "$(dirname "$0")/common.sh"

install_missing /usr/bin/Xvfb=xvfb /usr/bin/xdotool=xdotool /usr/bin/import=imagemagick
configure_then_build --target talvrin >/dev/null
trap 'stop_wine; stop_display; rm -rf "$work"' EXIT
work=$(mktemp -d)
start_display
# No window manager runs on the display, so Wine's own virtual desktop
# draws the title bar and frame, as Windows does. It draws the title bar's
# buttons and text in Wine's own Marlett and Tahoma, which the commands
# otherwise keep from Wine; a prefix keeps every font it has seen, so this
# one is the screenshot's own.
FONT_DIRS+=(/usr/share/wine/fonts)
FONTS_CONF="$BUILD/screenshot-fonts.conf"
start_wine "$BUILD/screenshot-prefix"

# A copy of its own, so the save it makes on closing goes nowhere that matters.
cp "$BUILD/bin/talvrin.exe" "$work/"
cat >"$work/sample.txt" <<'TEXT'
会議のメモ（6月7日）：予算は原案どおり承認。
Meeting notes, 7 June

- Budget: agreed as drafted; the figures go to finance by Friday.
- The release moves to the week after next, so that the translators have time for the last strings.
- Open question: who takes the support rota in August?

このウィンドウを閉じると、全文が talvrin.exe と同じフォルダーに 会議のメモ_YYYYMMDD_hhmmss.txt として保存されます。
Closing this window saves the whole text beside talvrin.exe as 会議のメモ_YYYYMMDD_hhmmss.txt.
TEXT
run_wine explorer /desktop=Talvrin,640x440 "$work/talvrin.exe" \
    "$(run_wine winepath -w "$work/sample.txt" 2>/dev/null)" &
program=$!
window=
for _ in $(seq 100); do
    window=$(xdotool search --name '^Talvrin$' 2>/dev/null | head -n 1) && [[ -n "$window" ]] && break
    sleep 0.1
done
[[ -n "$window" ]] || { echo "screenshot.sh: the window did not appear" >&2; exit 1; }
sleep 1
# The window with its frame, as it stands on the virtual desktop.
import -window "$window" "$ROOT/docs/screenshot.png"
xdotool key --window "$window" Escape 2>/dev/null || true
wait "$program" || true
echo "Wrote docs/screenshot.png"
