#!/usr/bin/env bash
# The window on Wayland as the compositor sees it, from the program's requests (WAYLAND_DEBUG): on
# weston nested in a virtual X server with an output of 1366x800, where libdecor draws a title
# bar above the window, the window and its title bar fit the output; its app_id is the desktop
# entry's id and its minimum size 320x240; at the idle form only the trail's small rectangles are
# damaged (nothing of the whole window, whatever SDL adds), and once the program shows a
# screen that holds still, nothing is committed at all. Without libdecor's plugin the window still
# shows, with nothing on standard error. Skipped (status 77) where weston is not installed.
#   wayland_window_xvfb.sh KWOAPP
set -euo pipefail
kwoapp=$(realpath "$1")
if ! command -v weston >/dev/null; then
  echo "wayland window: weston is not installed; skipped"
  exit 77
fi
. "$(dirname "$(realpath "$0")")/xvfb.sh"
xvfb_test_setup
fail() {
  echo "wayland window: $*" >&2
  [ -s "$work/stderr.txt" ] && head -c 2000 "$work/stderr.txt" >&2
  exit 1
}
cd "$work"
xvfb_screen=1400x850x24 start_xvfb "$work" || fail "no virtual display"
start_weston 1366 800 || fail "no compositor"

run() {  # runs the program on weston with the protocol traced into wire.txt; extra env first
  env -u DISPLAY WAYLAND_DISPLAY=kwo-wayland SDL_AUDIODRIVER=dummy WAYLAND_DEBUG=client "$@" \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$kwoapp" \
    >stdout.txt 2>wire.txt &
  app_pid=$!
}
now() {  # the trace's time of its last whole line, in milliseconds
  tail -n 2 wire.txt | head -n 1 | sed -n 's/^\[ *\([0-9.]*\)\].*/\1/p'
}
# Over the trace from FROM to TO: "COMMITS WHOLE-DAMAGES DAMAGES" of all the program's surfaces,
# a whole damage being one of at least 500x400 pixels.
traffic() {
  awk -v from="$1" -v to="$2" '
    { t = $0; sub(/^\[ */, "", t); sub(/\].*/, "", t); t += 0 }
    t < from || t > to { next }
    /-> wl_surface@[0-9]+\.commit\(\)/ { commits++ }
    /-> wl_surface@[0-9]+\.damage(_buffer)?\(/ {
      d = $0; sub(/.*\(/, "", d); sub(/\).*/, "", d); split(d, r, ", ")
      damages++
      if (r[3] + 0 >= 500 && r[4] + 0 >= 400) whole++ }
    END { printf "%d %d %d\n", commits, whole, damages }' wire.txt
}
last_request() {  # the arguments of the last request of that name
  { grep -- "-> .*\.$1(" wire.txt || true; } | tail -n 1 | sed 's/.*(\(.*\))/\1/'
}

run
sleep 2
kill -0 "$app_pid" 2>/dev/null || fail "the program ended at once"
# The window and libdecor's title bar above it (a geometry starting above the window) within the
# output, the window at 4:3.
geometry=$(last_request set_window_geometry)
IFS=', ' read -r gx gy gw gh <<<"$geometry"
[ "$gy" -lt 0 ] || fail "no title bar above the window: set_window_geometry($geometry)"
[ "$gw" -le 1366 ] && [ "$gh" -le 800 ] || fail "taller or wider than the output: $geometry"
content=$((gh + gy))
[ $((gw * 3)) -ge $((content * 4 - 4)) ] && [ $((gw * 3)) -le $((content * 4 + 4)) ] ||
  fail "the window is not 4:3: ${gw}x$content"
[ $((gh)) -ge 760 ] || fail "the window does not use the output's height: $geometry"
app_id=$(last_request set_app_id)
[ "$app_id" = '"org.kwomara.kwoapp"' ] || fail "app_id $app_id"
minimum=$(last_request set_min_size)
IFS=', ' read -r mw mh <<<"$minimum"
[ "$mw" -eq 320 ] && [ "$((mh + gy))" -eq 240 ] || fail "minimum size $minimum with a title bar of $((-gy))"
echo "wayland window: ${gw}x$gh with its title bar in 1366x800, app_id $app_id, minimum $minimum"

# The role at once (it waits for the menu), then the idle form after the intro and first fade.
# Weston's X window takes the keys once it has the focus and the pointer.
xdotool windowfocus --sync "$compositor"
xdotool mousemove --window "$compositor" 683 400
sleep 0.3
xdotool key 1
sleep 19
from=$(now)
sleep 2
to=$(now)
read -r commits whole damages <<<"$(traffic "$from" "$to")"
echo "wayland window: idle form, 2 s: $commits commits, $damages damages, $whole of the whole window"
[ "$commits" -ge 60 ] || fail "the trail is not shown: $commits commits in 2 s"
[ "$whole" -eq 0 ] || fail "the whole window is repainted at the idle form $whole times in 2 s"
# Esc: "Exiting..." stays on the screen, still (no terminal to show it in), until a key.
xdotool key Escape
sleep 1
from=$(now)
sleep 2
to=$(now)
read -r commits whole damages <<<"$(traffic "$from" "$to")"
[ "$commits" -eq 0 ] || fail "$commits commits while nothing changes"
echo "wayland window: nothing committed in 2 s while the screen holds still"
# The finished title is drawn by libdecor beside the window's surface, and shows once SDL's
# surface is committed after it.
awk '/get_xdg_surface/ { s = $0; sub(/.*wl_surface@/, "", s); sub(/\).*/, "", s); sdl = s }
     /-> xdg_toplevel@[0-9]+\.set_title\(.*finished/ { titled = 1; shown = 0 }
     titled && index($0, "-> wl_surface@" sdl ".commit()") { shown = 1 }
     END { exit !(titled && shown) }' wire.txt || fail "the finished title is not committed"
xdotool key space
wait_end 50 || fail "Esc and a key did not end the program"
[ "$status" -eq 0 ] || fail "status $status"

# libdecor without a plugin: no decorations, and the window shows, its frames committed; run again
# untraced, not a word on standard error.
mkdir no-plugins
run LIBDECOR_PLUGIN_DIR="$work/no-plugins"
sleep 2
kill -0 "$app_pid" 2>/dev/null || fail "without libdecor's plugin the program ended at once"
read -r commits whole damages <<<"$(traffic 0 1e12)"
geometry=$(last_request set_window_geometry)
# Nothing drawn above the window: no geometry beyond the window's own.
[ "$commits" -gt 0 ] && { [ -z "$geometry" ] || [ "${geometry#0, 0, }" != "$geometry" ]; } ||
  fail "without libdecor's plugin no frame is shown ($commits commits, geometry $geometry)"
kill -TERM "$app_pid"
wait_end 20 || fail "SIGTERM did not end the program"
env -u DISPLAY WAYLAND_DISPLAY=kwo-wayland SDL_AUDIODRIVER=dummy LIBDECOR_PLUGIN_DIR="$work/no-plugins" \
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$kwoapp" >stdout.txt 2>stderr.txt &
app_pid=$!
sleep 2
kill -TERM "$app_pid"
wait_end 20 || fail "SIGTERM did not end the program"
[ "$status" -eq 0 ] || fail "status $status without libdecor's plugin"
[ ! -s stderr.txt ] || fail "standard error without libdecor's plugin: $(cat stderr.txt)"
echo "wayland window: without libdecor's plugin it shows, and standard error stays empty"
