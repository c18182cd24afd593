#!/usr/bin/env bash
# Processor use of kwoapp natively on Wayland side by side with kwoapp on X11, at the same time:
# one virtual X server, weston nested in it (its X11 back-end, drawing with pixman, no GPU), one
# kwoapp on the X server and one on weston, each in a window of the same size. Measures the
# intro and the idle form (trail running), and weston's own share. With "renderer" the program on
# Wayland draws through an SDL renderer (SDL_FRAMEBUFFER_ACCELERATION=1), as it did before it had
# buffers of its own there.
#   wayland_compare.sh BUILD-DIR [SECONDS] [renderer]
set -euo pipefail
build=$(realpath "$1")
seconds=${2:-10}
accelerate=
[ "${3:-}" = renderer ] && accelerate=1
intro=12
. "$(dirname "$(realpath "$0")")/xvfb.sh"
measure_setup
# Room for both windows side by side: kwoapp's X window opens at 1280x960, weston's output is
# made as large, so that the Wayland window opens at the same size.
xvfb_screen=2600x1100x24 start_xvfb "$work"
pids+=("$xvfb_pid")
mkdir -m 0700 "$work/runtime"
XDG_RUNTIME_DIR="$work/runtime" weston -B x11-backend.so --use-pixman --width=1300 --height=1050 \
  --socket=kwo-wayland --idle-time=0 >"$work/weston.log" 2>&1 &
weston=$!
pids+=($weston)
for _ in $(seq 50); do
  [ -S "$work/runtime/kwo-wayland" ] && break
  sleep 0.1
done
[ -S "$work/runtime/kwo-wayland" ] || { cat "$work/weston.log" >&2; exit 1; }
sleep 1

measure() {  # label seconds: processor use of both programs and weston over that time
  local x0 w0 c0 x1 w1 c1
  x0=$(cpu_seconds "$x11"); w0=$(cpu_seconds "$wayland"); c0=$(cpu_seconds "$weston")
  sleep "$2"
  x1=$(cpu_seconds "$x11"); w1=$(cpu_seconds "$wayland"); c1=$(cpu_seconds "$weston")
  awk -v l="$1" -v x0="$x0" -v x1="$x1" -v w0="$w0" -v w1="$w1" -v c0="$c0" -v c1="$c1" -v s="$2" \
    'BEGIN { x = (x1 - x0) / s; w = (w1 - w0) / s; c = (c1 - c0) / s
             printf "%s: kwoapp on X11 %.1f%%, on Wayland %.1f%% (ratio %.1f), weston %.1f%% of one core\n",
             l, 100 * x, 100 * w, (x > 0 ? w / x : 0), 100 * c }'
}

export SDL_AUDIODRIVER=dummy
cd "$work"
env -u WAYLAND_DISPLAY "$build/kwoapp" >/dev/null 2>&1 &
x11=$!
pids+=($x11)
window=$(timeout 20 xdotool search --sync --name '^Kwomara Application Generator$' | head -n1)
env -u DISPLAY XDG_RUNTIME_DIR="$work/runtime" WAYLAND_DISPLAY=kwo-wayland \
  ${accelerate:+SDL_FRAMEBUFFER_ACCELERATION=1} "$build/kwoapp" \
  >/dev/null 2>"$work/wayland.txt" &
wayland=$!
pids+=($wayland)
sleep 1
# The role, chosen at once in both; it waits in the queue until the intro is over. Weston gives
# the keyboard to its newest window; its own X window takes the keys.
xdotool windowfocus --sync "$window"
xdotool key 1
compositor=$(xwininfo -root -children | awk '/"Weston Compositor/ { print $1; exit }')
xdotool windowfocus --sync "$compositor"
xdotool key 1
sleep 0.5
measure "intro" "$intro"
# The rest of the intro (16.1 s) and the first field's fade.
sleep 6
measure "idle form" "$seconds"
