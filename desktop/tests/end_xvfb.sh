#!/usr/bin/env bash
# How the desktop program ends without a key of its own: with no display at all (one line on
# standard error, status 1), and under a virtual X server by the window's close button, SIGINT,
# SIGTERM and SIGHUP, during the intro and at the form (status 0, nothing written: no KWO.APP, no
# output) and in the key wait after a failed save (status 1); and by the X server going away at
# the form (status 1, nothing written). On the way, the window's size on opening and Alt+Enter's
# full screen and back.
#   end_xvfb.sh KWOAPP KWO-WINDOW-CHECK
set -euo pipefail

kwoapp=$(realpath "$1")
check=$(realpath "$2")
. "$(dirname "$(realpath "$0")")/xvfb.sh"
xvfb_test_setup
fail() {
  echo "end: $*" >&2
  exit 1
}
cd "$work"

# No display: one clear line and status 1, in well under a second of trying.
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$kwoapp" >stdout.txt 2>stderr.txt || status=$?
[ "$status" -eq 1 ] || fail "without a display the status is $status, not 1"
[ "$(wc -l <stderr.txt)" -eq 1 ] || fail "without a display: $(cat stderr.txt)"
grep -q "^kwoapp: no display" stderr.txt || fail "without a display: $(cat stderr.txt)"
[ ! -s stdout.txt ] || fail "without a display something was printed"
# A display that names no running X server: the same.
status=0
env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:4095 "$kwoapp" >stdout.txt 2>stderr.txt || status=$?
[ "$status" -eq 1 ] || fail "with a dead display the status is $status, not 1"
[ "$(wc -l <stderr.txt)" -eq 1 ] || fail "with a dead display: $(cat stderr.txt)"

start_xvfb "$work" || fail "no virtual display"
export SDL_AUDIODRIVER=dummy

geometry() {  # window expected what
  local got
  got=$(xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
                                 /Width:/ { w = $NF } /Height:/ { h = $NF }
                                 END { printf "%sx%s+%s+%s", w, h, x, y }')
  [ "$got" = "$2" ] || fail "$3: the window is $got, not $2"
}

# Starts the program, optionally takes it to the form, ends it one way, and checks the end.
run() {
  local how=$1 where=$2 expected=0
  rm -rf KWO.APP stdout.txt
  # A directory in KWO.APP's place makes the save fail: the program waits for a key after it.
  if [ "$where" = "failed save" ]; then
    mkdir KWO.APP
    expected=1
  fi
  "$kwoapp" >stdout.txt 2>stderr.txt &
  app_pid=$!
  local window
  window=$(timeout 20 xdotool search --sync --name '^Kwomara Application Generator$' | head -n1) ||
    fail "$how: no window"
  if [ "$where" != intro ]; then
    xdotool windowfocus --sync "$window"
    xdotool key 1
    sleep 18
    xdotool type --delay 20 'typed but never saved'
    sleep 0.5
    if [ "$where" = "failed save" ]; then
      xdotool key F10
      sleep 1
    fi
  else
    sleep 1
  fi
  if [ "$how" = close ] && [ "$where" = intro ]; then
    # Opened at twice 640x480, the largest 4:3 size that fits 1280x1024; Alt+Enter covers the
    # display and gives the window back.
    geometry "$window" "1280x960+0+32" "opened"
    xdotool windowfocus --sync "$window"
    xdotool key alt+Return
    sleep 0.5
    geometry "$window" "1280x1024+0+0" "full screen"
    xdotool key alt+Return
    sleep 0.5
    geometry "$window" "1280x960+0+32" "back from full screen"
  fi
  case $how in
    close) "$check" close "$window" ;;
    SIGINT) kill -INT "$app_pid" ;;
    SIGTERM) kill -TERM "$app_pid" ;;
    SIGHUP) kill -HUP "$app_pid" ;;
    # The X library ends a program whose server is gone, with its own line and status 1.
    "lost display")
      kill "$xvfb_pid"
      wait "$xvfb_pid" 2>/dev/null || true
      xvfb_pid=
      expected=1
      ;;
  esac
  local status=
  wait_end 20 || fail "$how at the $where: still running 2 s later"
  [ "$status" -eq "$expected" ] || fail "$how at the $where: status $status, not $expected"
  if [ "$where" = "failed save" ]; then
    [ -d KWO.APP ] || fail "$how at the $where: KWO.APP changed"
    grep -q "Path/File access error in module KWOAPP" stderr.txt ||
      fail "$how at the $where: no message on standard error"
  else
    [ ! -e KWO.APP ] || fail "$how at the $where: KWO.APP written"
  fi
  if [ "$how" = "lost display" ]; then
    grep -q "X connection to .* broken" stderr.txt || fail "$how: $(cat stderr.txt)"
  fi
  [ ! -s stdout.txt ] || fail "$how at the $where: printed $(cat stdout.txt)"
  echo "end: $how at the $where ends at once with status $expected and nothing written"
}

run close intro
run SIGINT intro
run SIGTERM intro
run SIGHUP intro
run close form
run SIGTERM form
# After a failed save every end is the failure's: status 1, however the program is ended.
run close "failed save"
run SIGHUP "failed save"
# Last, as it takes the X server away: a display lost at the form.
run "lost display" form
