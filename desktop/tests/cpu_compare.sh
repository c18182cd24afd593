#!/usr/bin/env bash
# Processor use of kwoapp at the idle form (trail running) and through first-focus fades, side by
# side with kwo_bare_presenter (a window of the same size presenting a 640x480 frame at 60 Hz),
# both in one virtual X server at the same time.
#   cpu_compare.sh BUILD-DIR [SECONDS]
set -euo pipefail
build=$(realpath "$1")
seconds=${2:-10}
work=$(mktemp -d)
pids=()
cleanup() {
  # The programs first, the X server last.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

. "$(dirname "$(realpath "$0")")/xvfb.sh"
start_xvfb "$work"
pids+=("$xvfb_pid")

# Processor seconds (user and system, all threads) of a process so far.
cpu() { awk -v hz="$(getconf CLK_TCK)" '{ printf "%.3f", ($14 + $15) / hz }' "/proc/$1/stat"; }
measure() {  # label pid pid: processor use of both over $seconds
  local a0 b0 a1 b1
  a0=$(cpu "$2"); b0=$(cpu "$3")
  sleep "$seconds"
  a1=$(cpu "$2"); b1=$(cpu "$3")
  awk -v l="$1" -v a0="$a0" -v a1="$a1" -v b0="$b0" -v b1="$b1" -v s="$seconds" \
    'BEGIN { a = a1 - a0; b = b1 - b0
             printf "%s: kwoapp %.1f%%, bare presenter %.1f%% of one core, ratio %.2f\n",
             l, 100 * a / s, 100 * b / s, a / b }'
}

cd "$work"
"$build/kwoapp" >/dev/null 2>&1 &
app=$!
pids+=($app)
window=$(timeout 20 xdotool search --sync --name '^Kwomara Application Generator$' | head -n1)
xdotool windowfocus --sync "$window"
xdotool key 1
sleep 18

"$build/desktop/kwo_bare_presenter" $((2 * seconds + 6)) 60 1280 960 >"$work/bare.txt" &
bare=$!
pids+=($bare)
sleep 2
measure "idle form" "$app" "$bare"

# Fades: a new field takes the focus every 0.6 s, each revealed by its half-second fade.
( for _ in $(seq $((seconds * 10 / 6))); do xdotool key Down; sleep 0.6; done ) &
pids+=($!)
measure "fades" "$app" "$bare"
wait "$bare" || true
cat "$work/bare.txt"
