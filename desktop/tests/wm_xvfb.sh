#!/usr/bin/env bash
# The window under a window manager (openbox) on a 1600x900 screen, tried as a new user would
# during the intro: the size it opens at (the largest 4:3 that fits with its frame, since no whole
# multiple of 640x480 comes close), the title picture right from the first frame, the minimum
# size, and full screen and back from a moved and resized window and from a maximised one.
#   wm_xvfb.sh KWOAPP KWOAPP-REPLAY KWO-WINDOW-CHECK
set -euo pipefail

kwoapp=$(realpath "$1")
replay=$(realpath "$2")
check=$(realpath "$3")
here=$(dirname "$(realpath "$0")")
. "$here/xvfb.sh"
xvfb_test_setup
fail() {
  echo "wm: $*" >&2
  exit 1
}
cd "$work"

# The title picture as the runner has it, and the palettes it went through.
printf 'trace trace.txt\nsnapshot intro.png\nkey Esc\n' >script
"$replay" script >/dev/null || fail "the scripted runner failed"

xvfb_screen=1600x900x24 start_xvfb "$work" || fail "no virtual display"
# openbox with its stock settings, its files kept in here.
export HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
openbox >openbox.log 2>&1 &
wm_pid=$!
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || fail "openbox did not start"

SDL_AUDIODRIVER=dummy "$kwoapp" >stdout.txt 2>stderr.txt &
app_pid=$!
window=$(timeout 20 xdotool search --sync --name '^Kwomara Application Generator$' | head -n1) ||
  fail "no window"

# The first frame is right: the title picture holds still for 2.2 s in its first colours.
wait_title_picture "$check" "$window" intro.png trace.txt ||
  fail "the window does not show the title picture as it starts: $(cat check.txt)"

# The window's size and place (WxH+X+Y), and its state as the window manager keeps it.
geometry() {
  xwininfo -id "$window" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
                                /Width:/ { w = $NF } /Height:/ { h = $NF }
                                END { printf "%sx%s+%s+%s\n", w, h, x, y }'
}
state() {
  { xprop -id "$window" _NET_WM_STATE | grep -o 'MAXIMIZED_[A-Z]*\|FULLSCREEN' || true; } |
    sort | tr '\n' ' '
}
# Waits up to 2 s for the window to reach a geometry (and a state).
expect() {  # geometry state what
  local got= now=
  for _ in $(seq 20); do
    got=$(geometry)
    now=$(state)
    [ "$got" = "$1" ] && [ "$now" = "$2" ] && return 0
    sleep 0.1
  done
  fail "$3: the window is $got [$now], not $1 [$2]"
}

# Opened at the largest 4:3 size that fits 1600x900 together with openbox's frame, frame and all
# on the screen.
read -r left right top bottom < <(xprop -id "$window" _NET_FRAME_EXTENTS | tr -d ',' |
  awk '{ print $(NF-3), $(NF-2), $(NF-1), $NF }')
unit=$(((1600 - left - right) / 4))
[ $(((900 - top - bottom) / 3)) -lt "$unit" ] && unit=$(((900 - top - bottom) / 3))
w=$((4 * unit))
h=$((3 * unit))
[ "$w" -gt 1000 ] || fail "the frame ($left $right $top $bottom) leaves no room"
read -r gw gh gx gy < <(geometry | tr 'x+' '  ')
[ "${gw}x${gh}" = "${w}x${h}" ] || fail "opened at ${gw}x${gh}, not ${w}x${h}"
[ "$((gx - left))" -ge 0 ] && [ "$((gy - top))" -ge 0 ] &&
  [ "$((gx + gw + right))" -le 1600 ] && [ "$((gy + gh + bottom))" -le 900 ] ||
  fail "the frame of the window at $(geometry) reaches beyond the screen"
opened=$(geometry)

# Never smaller than 320x240, whatever it is asked.
xprop -id "$window" WM_NORMAL_HINTS | grep -q 'minimum size: 320 by 240' ||
  fail "no minimum size: $(xprop -id "$window" WM_NORMAL_HINTS)"
xdotool windowsize "$window" 10 10
sleep 0.5
read -r gw gh _ < <(geometry | tr 'x+' '  ')
[ "$gw" -ge 320 ] && [ "$gh" -ge 240 ] || fail "made as small as ${gw}x${gh}"

# Full screen and back from a window the user moved and resized.
xdotool windowsize "$window" 800 600
xdotool windowmove "$window" 100 80
sleep 0.5
moved=$(geometry)
[ "$moved" != "$opened" ] || fail "the window did not move"
xdotool windowactivate --sync "$window"
xdotool key alt+Return
expect "1600x900+0+0" "FULLSCREEN " "full screen"
xdotool key alt+Return
expect "$moved" "" "back from full screen"

# Full screen and back from a maximised window: maximised again, as large as before.
"$check" maximise "$window"
sleep 0.5
maximised=$(geometry)
expect "$maximised" "MAXIMIZED_HORZ MAXIMIZED_VERT " "maximised"
xdotool key alt+Return
expect "1600x900+0+0" "FULLSCREEN " "full screen from maximised"
xdotool key alt+Return
expect "$maximised" "MAXIMIZED_HORZ MAXIMIZED_VERT " "back from full screen to maximised"

kill -0 "$app_pid" 2>/dev/null || fail "the program ended early"
"$check" close "$window"
status=
wait_end 20 || true
[ "$status" = 0 ] || fail "closing ended with status '$status'"
echo "wm: size, first frame, minimum size, full screen and back as expected under openbox"
