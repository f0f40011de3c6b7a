#!/usr/bin/env bash
# Takes the screenshot the AppStream metainfo shows (screenshots/effects.png):
# the program of a build on a private X server (Xvfb) with an emulated card and
# a fresh HOME, its main window cut from the screen.
#   data/desktop/make-screenshot.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${1:-build}
OUT=data/desktop/screenshots/effects.png

WORK=$(mktemp -d)
PIDS=()
cleanup() {
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$WORK"
}
trap cleanup EXIT
mkdir -m 700 "$WORK/run"

exec 3>"$WORK/display"
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
PIDS+=($!)
for _ in $(seq 1 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -n 1 "$WORK/display")
export HOME=$WORK XDG_RUNTIME_DIR=$WORK/run PX40_EMU_DIR=$WORK/run/emu PULSE_SERVER=unix:$WORK/no-sound-server
unset XDG_DATA_HOME XDG_CONFIG_HOME

"$BUILD_DIR/tools/px40-emu/px40-emu" --discoverable >/dev/null 2>&1 &
PIDS+=($!)
"$BUILD_DIR/app/vyaudio" >"$WORK/vyaudio.log" 2>&1 &
PIDS+=($!)
timeout 60 xdotool search --sync --onlyvisible --classname vyaudio >/dev/null
sleep 3 # the card is found and the page filled in
# The main window is the program's largest visible window (besides it: the
# hidden window, menus, tips).
WIDTH=0
for window in $(xdotool search --onlyvisible --classname vyaudio); do
    geometry=$(xdotool getwindowgeometry --shell "$window" 2>/dev/null) || continue
    if [ "$(sed -n 's/^WIDTH=//p' <<<"$geometry")" -gt "$WIDTH" ]; then eval "$geometry"; fi
done
[ "$WIDTH" -gt 0 ] || { cat "$WORK/vyaudio.log"; echo "make-screenshot: no window" >&2; exit 1; }
ffmpeg -loglevel error -f x11grab -draw_mouse 0 -video_size "${WIDTH}x${HEIGHT}" -i "$DISPLAY+$X,$Y" -frames:v 1 -y "$OUT"
echo "$OUT: ${WIDTH}x${HEIGHT}"
