#!/usr/bin/env bash
# Processor use of kwoapp side by side with kwo_bare_presenter (a window of the same size
# presenting a 640x480 frame at 60 Hz), both in one virtual X server at the same time: during the
# intro, at the idle form (trail running), through first-focus fades, and with kwoapp's window
# unmapped (hidden).
#   cpu_compare.sh BUILD-DIR [SECONDS]
set -euo pipefail
build=$(realpath "$1")
seconds=${2:-10}
intro=12
. "$(dirname "$(realpath "$0")")/xvfb.sh"
measure_setup
start_xvfb "$work"
pids+=("$xvfb_pid")

measure() {  # label seconds pid pid: processor use of both over that time
  local a0 b0 a1 b1
  a0=$(cpu_seconds "$3"); b0=$(cpu_seconds "$4")
  sleep "$2"
  a1=$(cpu_seconds "$3"); b1=$(cpu_seconds "$4")
  awk -v l="$1" -v a0="$a0" -v a1="$a1" -v b0="$b0" -v b1="$b1" -v s="$2" \
    'BEGIN { a = a1 - a0; b = b1 - b0
             printf "%s: kwoapp %.1f%%, bare presenter %.1f%% of one core, ratio %.3f\n",
             l, 100 * a / s, 100 * b / s, a / b }'
}

cd "$work"
"$build/desktop/kwo_bare_presenter" $((intro + 3 * seconds + 12)) 60 1280 960 >"$work/bare.txt" &
bare=$!
pids+=($bare)
sleep 1
"$build/kwoapp" >/dev/null 2>&1 &
app=$!
pids+=($app)
window=$(timeout 20 xdotool search --sync --name '^Kwomara Application Generator$' | head -n1)
xdotool windowfocus --sync "$window"
# The role is chosen at once and waits in the queue until the intro is over.
xdotool key 1
sleep 1
measure "intro" "$intro" "$app" "$bare"
# The rest of the intro (16.1 s) and the first field's fade.
sleep 5
measure "idle form" "$seconds" "$app" "$bare"

# Fades: a new field takes the focus every 0.6 s, each revealed by its half-second fade.
( for _ in $(seq $((seconds * 10 / 6))); do xdotool key Down; sleep 0.6; done ) &
pids+=($!)
measure "fades" "$seconds" "$app" "$bare"

xdotool windowunmap --sync "$window"
sleep 1
measure "hidden, idle form" "$seconds" "$app" "$bare"
xdotool windowmap --sync "$window"
wait "$bare" || true
cat "$work/bare.txt"
