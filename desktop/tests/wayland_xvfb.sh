#!/usr/bin/env bash
# The window natively on Wayland: weston nested in a virtual X server (its X11 back-end, drawing
# with pixman), the program on weston with the keys typed into weston's window. The form, full
# screen and typed into, must show in weston's screenshot as the scripted runner drew it at every
# pixel the trail cannot touch: what the program's own buffers sent, a changed rectangle at a
# time, is what the compositor shows. Skipped (status 77) where weston is not installed.
#   wayland_xvfb.sh KWOAPP KWOAPP-REPLAY KWO-WINDOW-CHECK
set -euo pipefail
kwoapp=$(realpath "$1")
replay=$(realpath "$2")
check=$(realpath "$3")
if ! command -v weston >/dev/null || ! command -v weston-screenshooter >/dev/null; then
  echo "wayland: weston is not installed; skipped"
  exit 77
fi
. "$(dirname "$(realpath "$0")")/xvfb.sh"
xvfb_test_setup
fail() {
  echo "wayland: $*" >&2
  [ -s "$work/stderr.txt" ] && cat "$work/stderr.txt" >&2
  exit 1
}
cd "$work"
mkdir replay
cat >replay/script <<'SCRIPT'
key 1
type Zed
snapshot form.png
key Esc
SCRIPT
(cd replay && "$replay" script >/dev/null) || fail "the scripted runner failed"

start_xvfb "$work" || fail "no virtual display"
# An output of twice 640x480, which the window fills at full screen.
start_weston 1280 960 --debug || fail "no compositor"

# Under the leak checker: SDL's Wayland libraries (libwayland, libdecor), which SDL unloads when
# the window closes, leave a few allocations behind that no suppression can name, with or without
# the program's own buffers; the leak check is left to the tests on X.
env -u DISPLAY WAYLAND_DISPLAY=kwo-wayland SDL_AUDIODRIVER=dummy \
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$kwoapp" >stdout.txt 2>stderr.txt &
app_pid=$!
sleep 2
kill -0 "$app_pid" 2>/dev/null || fail "the program ended at once"
# Weston gives its keyboard to its newest window; its own X window takes the keys.
xdotool windowfocus --sync "$compositor"
xdotool key 1
sleep 19
xdotool key alt+Return
sleep 1
xdotool type --delay 60 Zed
# Some refreshes of the trail after the last key, so that every buffer has been drawn into since.
sleep 1.5
# Weston repaints only what a window damaged; covering its X window for a moment makes it repaint
# all of it from the window's buffer as it stands, which must then hold everything.
xlogo -geometry 1280x960+0+0 &
cover=$!
sleep 0.5
kill "$cover"
wait "$cover" 2>/dev/null || true
sleep 0.5
rm -f wayland-screenshot-*.png
WAYLAND_DISPLAY=kwo-wayland weston-screenshooter >/dev/null 2>&1 || fail "no screenshot"
shot=$(ls wayland-screenshot-*.png | head -n 1)
"$check" "$work/$shot" replay/form.png >/dev/null 2>check.txt ||
  fail "weston does not show the form: $(cat check.txt)"
# Esc, and the key that closes the finished window ("Exiting..." stays without a terminal).
xdotool key Escape
sleep 1
xdotool key space
wait_end 50 || fail "Esc and a key did not end the program"
[ "$status" -eq 0 ] || fail "status $status"
echo "wayland: the form shows on weston as the runner drew it"
