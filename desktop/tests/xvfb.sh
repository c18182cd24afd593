# Sourced by the desktop test scripts: a scratch directory and a virtual X server of our own.
#   xvfb_test_setup   makes the scratch directory $work and sets an exit trap that ends the
#                     program ($app_pid), the window manager ($wm_pid) and the X server and
#                     removes $work; tells the leak checker of D-Bus's leftovers, which SDL uses
#   start_xvfb DIR    starts the server, sets xvfb_pid and exports DISPLAY; its log is
#                     DIR/xvfb.log. Xvfb picks a free display number and tells it through a
#                     descriptor. The screen is 1280x1024x24 unless xvfb_screen says otherwise.
#   wait_end TENTHS   waits up to TENTHS tenths of a second for the program ($app_pid) to end;
#                     sets status to its exit status and clears app_pid, or returns 1
#   measure_setup     for the side-by-side measurements: makes $work and an exit trap that ends
#                     every process in pids (appended as each starts, the X server first),
#                     newest first, and removes $work
#   cpu_seconds PID   the processor seconds (user and system, all threads) of a process so far
#   start_weston W H [ARG...]
#                     starts weston on the X server (its X11 back-end, drawing with pixman) with
#                     an output of WxH, its socket kwo-wayland in $work/runtime (exported as
#                     XDG_RUNTIME_DIR), its log $work/weston.log; sets compositor_pid, which the
#                     exit trap ends, and compositor, its X window; returns 1 with the reason
#   wait_title_picture CHECK WINDOW PICTURE.png TRACE
#                     waits up to 0.8 s, while the title picture holds still in its first
#                     colours, for the window to show it (kwo_window_check's picture check);
#                     returns 1 with the last check's report in $work/check.txt
xvfb_here=$(dirname "$(realpath "${BASH_SOURCE[0]}")")

xvfb_test_setup() {
  work=$(mktemp -d)
  # A failed save's recovery file goes into the scratch directory, not the user's data.
  export XDG_DATA_HOME="$work/data"
  export LSAN_OPTIONS="suppressions=$xvfb_here/lsan.supp:print_suppressions=0"
  xvfb_pid=
  wm_pid=
  app_pid=
  compositor_pid=
  trap xvfb_test_cleanup EXIT
}

xvfb_test_cleanup() {
  [ -n "$app_pid" ] && kill -9 "$app_pid" 2>/dev/null || true
  [ -n "$compositor_pid" ] && kill "$compositor_pid" 2>/dev/null || true
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && wait "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
measure_setup() {
  work=$(mktemp -d)
  pids=()
  trap measure_cleanup EXIT
}

measure_cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$work"
}

cpu_seconds() { awk -v hz="$(getconf CLK_TCK)" '{ printf "%.3f", ($14 + $15) / hz }' "/proc/$1/stat"; }

start_xvfb() {
  local dir=$1
  exec 3>"$dir/display"
  Xvfb -displayfd 3 -screen 0 "${xvfb_screen:-1280x1024x24}" -nolisten tcp >"$dir/xvfb.log" 2>&1 &
  xvfb_pid=$!
  exec 3>&-
  for _ in $(seq 100); do
    [ -s "$dir/display" ] && break
    sleep 0.1
  done
  if [ ! -s "$dir/display" ]; then
    echo "Xvfb did not start: $(cat "$dir/xvfb.log")" >&2
    return 1
  fi
  export DISPLAY=":$(head -n1 "$dir/display")"
}

start_weston() {
  local width=$1 height=$2
  shift 2
  mkdir -m 0700 "$work/runtime"
  export XDG_RUNTIME_DIR="$work/runtime"
  weston -B x11-backend.so --use-pixman --width="$width" --height="$height" \
    --socket=kwo-wayland --idle-time=0 "$@" >"$work/weston.log" 2>&1 &
  compositor_pid=$!
  for _ in $(seq 100); do
    [ -S "$work/runtime/kwo-wayland" ] && break
    sleep 0.1
  done
  if [ ! -S "$work/runtime/kwo-wayland" ]; then
    echo "weston did not start: $(cat "$work/weston.log")" >&2
    return 1
  fi
  compositor=
  for _ in $(seq 50); do
    compositor=$(xwininfo -root -children | awk '/"Weston Compositor/ { print $1; exit }')
    [ -n "$compositor" ] && return 0
    sleep 0.1
  done
  echo "no weston window" >&2
  return 1
}

wait_end() {
  local _
  for _ in $(seq "$1"); do
    if ! kill -0 "$app_pid" 2>/dev/null; then
      wait "$app_pid" && status=0 || status=$?
      app_pid=
      return 0
    fi
    sleep 0.1
  done
  return 1
}

wait_title_picture() {
  local _
  for _ in 1 2 3 4; do
    sleep 0.2
    "$1" picture "$2" "$3" "$4" >/dev/null 2>"$work/check.txt" && return 0
  done
  return 1
}
