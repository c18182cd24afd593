#!/usr/bin/env bash
# The program starts without a word on standard error whatever sound this machine has: with no
# sound card, no sound server, and the libraries of PulseAudio, ALSA, sndio or PipeWire installed
# or not, the drivers that cannot work are not asked to try (each would print its failure).
#   quiet_start_xvfb.sh KWOAPP
set -euo pipefail
kwoapp=$(realpath "$1")
. "$(dirname "$(realpath "$0")")/xvfb.sh"
xvfb_test_setup
fail() {
  echo "quiet start: $*" >&2
  exit 1
}
cd "$work"
start_xvfb "$work" || fail "no virtual display"
unset SDL_AUDIODRIVER
# A runtime folder of our own: no sound server in it.
mkdir -m 0700 runtime
export XDG_RUNTIME_DIR="$work/runtime"
"$kwoapp" >stdout.txt 2>stderr.txt &
app_pid=$!
timeout 20 xdotool search --sync --name '^Kwomara Application Generator$' >/dev/null ||
  fail "no window appeared"
# The audio device is opened beside the window; give its threads a moment to speak.
sleep 1
kill -TERM "$app_pid"
wait_end 30 || fail "SIGTERM did not end the program"
[ "$status" -eq 0 ] || fail "status $status"
[ ! -s stderr.txt ] || fail "standard error at start: $(cat stderr.txt)"
[ ! -s stdout.txt ] || fail "standard output at start: $(cat stdout.txt)"
echo "quiet start: nothing on standard error"
