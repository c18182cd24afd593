# Sourced by the desktop test scripts: a virtual X server of our own. Xvfb picks a free display
# number and tells it through a descriptor.
#   start_xvfb DIR    starts it, sets xvfb_pid and exports DISPLAY; its log is DIR/xvfb.log
# The screen is 1280x1024x24 unless xvfb_screen says otherwise.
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
