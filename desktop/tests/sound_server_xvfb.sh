#!/usr/bin/env bash
# The program with a PipeWire server of its own, under a virtual X server. Without a session
# manager the server never offers a device, and SDL's PipeWire driver waits for one forever: the
# window must show all the same, within 5 s, and SIGTERM, SIGINT, SIGHUP and the window's close
# must end the program within 2 s, however long that wait lasts. With WirePlumber as well, the
# tone's stream must be named after the program and what it plays. Skipped (status 77) where
# PipeWire's server is not installed; the stream's name is skipped without WirePlumber or pw-dump.
#   sound_server_xvfb.sh KWOAPP KWO-WINDOW-CHECK
set -euo pipefail
kwoapp=$(realpath "$1")
check=$(realpath "$2")
if ! command -v pipewire >/dev/null; then
  echo "sound server: pipewire is not installed; skipped"
  exit 77
fi
. "$(dirname "$(realpath "$0")")/xvfb.sh"
xvfb_test_setup
server_pids=()
trap 'for p in "${server_pids[@]}"; do kill "$p" 2>/dev/null || true; done; xvfb_test_cleanup' EXIT
fail() {
  echo "sound server: $*" >&2
  [ -s "$work/stderr.txt" ] && cat "$work/stderr.txt" >&2
  exit 1
}
cd "$work"
start_xvfb "$work" || fail "no virtual display"
unset SDL_AUDIODRIVER PIPEWIRE_REMOTE PIPEWIRE_RUNTIME_DIR PULSE_SERVER
mkdir -m 0700 runtime
export XDG_RUNTIME_DIR="$work/runtime"
# Nobody's session bus: the server and SDL go without one.
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent
pipewire >pipewire.log 2>&1 &
server_pids+=($!)
for _ in $(seq 50); do
  [ -S runtime/pipewire-0 ] && break
  sleep 0.1
done
[ -S runtime/pipewire-0 ] || fail "pipewire did not start: $(cat pipewire.log)"

start() {  # starts the program and waits up to 5 s for its window; sets window
  "$kwoapp" >stdout.txt 2>stderr.txt &
  app_pid=$!
  window=$(timeout 5 xdotool search --sync --onlyvisible --name '^Kwomara Application Generator$' | head -n1) ||
    fail "no window within 5 s ($1)"
}

for how in TERM INT HUP close; do
  start "$how"
  # Well into the driver's wait, which began before the window showed.
  sleep 1
  if [ "$how" = close ]; then
    "$check" close "$window" || fail "the window could not be asked to close"
  else
    kill -"$how" "$app_pid"
  fi
  wait_end 20 || fail "$how did not end the program within 2 s"
  [ "$status" -eq 0 ] || fail "status $status after $how"
  [ ! -s stderr.txt ] || fail "standard error with $how: $(cat stderr.txt)"
done
echo "sound server: without a session manager the window shows and every way out ends it"

if ! command -v wireplumber >/dev/null || ! command -v pw-dump >/dev/null; then
  echo "sound server: WirePlumber or pw-dump is not installed; the stream's name is not checked"
  exit 0
fi
wireplumber >wireplumber.log 2>&1 &
server_pids+=($!)
start "with WirePlumber"
named=
for _ in $(seq 50); do
  pw-dump >dump.json 2>/dev/null || true
  if grep -q '"application.name": "Kwomara Application Generator"' dump.json &&
    grep -q '"media.name": "Warning tone"' dump.json; then
    named=1
    break
  fi
  sleep 0.1
done
[ -n "$named" ] || fail "no stream named after the program: $(grep -E '"(application|media|node)\.name"' dump.json)"
! grep -q '"SDL Application"' dump.json || fail "a stream still named \"SDL Application\""
kill -TERM "$app_pid"
wait_end 20 || fail "SIGTERM did not end the program with its stream open"
[ "$status" -eq 0 ] || fail "status $status with WirePlumber"
echo "sound server: the tone's stream is the program's \"Warning tone\""
