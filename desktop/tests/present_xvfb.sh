#!/usr/bin/env bash
# The window against the display state under a virtual X server: after the trail has run a few
# seconds and a field has faded in, a save that cannot write KWO.APP leaves the form still, waiting
# for a key. What the window shows then, drawn a refresh's changes at a time, must equal at every
# pixel a whole drawing of the same screen: the one the window gets when it is mapped again after
# being hidden, and after being resized to a size that needs smoothing and back.
#   present_xvfb.sh KWOAPP
set -euo pipefail

kwoapp=$(realpath "$1")
. "$(dirname "$(realpath "$0")")/xvfb.sh"
xvfb_test_setup
fail() {
  echo "present: $*" >&2
  [ -s "$work/stderr.txt" ] && cat "$work/stderr.txt" >&2
  exit 1
}

start_xvfb "$work" || fail "no virtual display"
export SDL_AUDIODRIVER=dummy
cd "$work"

# A KWO.APP without write permission is refused, even to root.
touch KWO.APP
chmod 0444 KWO.APP
"$kwoapp" >stdout.txt 2>stderr.txt &
app_pid=$!
window=$(timeout 20 xdotool search --sync --name '^Kwomara Application Generator$' | head -n1) ||
  fail "no window appeared"
xdotool windowfocus --sync "$window"
xdotool key 1
# The intro, the first field's fade, then the trail alone for a few seconds.
sleep 18
xdotool type --delay 50 'Zed'
sleep 3
# The next field fades in; F10, read right after the fade, fails and the form stands still.
xdotool key --delay 0 Down F10
sleep 3
kill -0 "$app_pid" 2>/dev/null || fail "the program ended early"

capture() { timeout 10 xwd -silent -id "$window" >"$1" || fail "cannot capture the window"; }
same() {  # expected actual what
  cmp -s "$1" "$2" && return 0
  local differing
  differing=$(cmp -l "$1" "$2" 2>/dev/null | wc -l || true)
  fail "$3: $differing bytes of the window differ from the whole drawing"
}
capture drawn.xwd
xdotool windowunmap --sync "$window"
sleep 0.5
xdotool windowmap --sync "$window"
sleep 1
capture remapped.xwd
same remapped.xwd drawn.xwd "after the trail and a fade"

xdotool windowsize --sync "$window" 1001 700
sleep 1
xdotool windowsize --sync "$window" 1280 960
sleep 1
capture resized.xwd
same resized.xwd drawn.xwd "after a resize to 1001x700 and back"

# A key ends the program with the failed save's status; started without a terminal, its window
# first shows where the answers went, until another key.
xdotool key space
sleep 1
kill -0 "$app_pid" 2>/dev/null || fail "the window closed before it said where the answers went"
xdotool key space
status=
wait_end 50 || true
[ "$status" = 1 ] || fail "the program's status after the failed save is ${status:-none}, not 1"
grep -q "Path/File access error" stderr.txt || fail "no save failure reported"
echo "present: the window equals a whole drawing of the screen after the trail, a fade, hiding and resizing"
