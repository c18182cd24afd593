#!/usr/bin/env bash
# A failed save started as from a menu (no terminal, standard output and error in files) under a
# virtual X server: the answers go to a recovery file in $XDG_DATA_HOME/kwoapp/ that holds exactly
# what the replay runner writes to KWO.APP for the same keys; its full path is on standard error
# and in the window's title while the message waits for a key; the key ends the program with
# status 1; a second failure makes a second file and leaves the first as it was.
#   recovery_xvfb.sh KWOAPP KWOAPP-REPLAY
set -euo pipefail

kwoapp=$(realpath "$1")
replay=$(realpath "$2")
. "$(dirname "$(realpath "$0")")/xvfb.sh"
xvfb_test_setup
fail() {
  echo "recovery: $*" >&2
  exit 1
}
cd "$work"

# What the program would have written, by the runner's own save.
mkdir expected
printf 'key 1\ntype Zed was here\nkey F10\n' >script.txt
(cd expected && "$replay" ../script.txt >/dev/null) || fail "the runner did not save"
[ -s expected/KWO.APP ] || fail "the runner wrote no KWO.APP"

start_xvfb "$work" || fail "no virtual display"
export SDL_AUDIODRIVER=dummy
# A directory in KWO.APP's place: the save fails.
mkdir KWO.APP

saved=()
fail_a_save() {
  "$kwoapp" </dev/null >stdout.txt 2>stderr.txt &
  app_pid=$!
  local window
  window=$(timeout 20 xdotool search --sync --name '^Kwomara Application Generator$' | head -n1) ||
    fail "no window"
  xdotool windowfocus --sync "$window"
  xdotool key 1
  sleep 18
  xdotool type --delay 20 'Zed was here'
  sleep 0.5
  xdotool key F10
  local _ path=
  for _ in $(seq 50); do
    path=$(sed -n 's/^kwoapp: the answers are in //p' stderr.txt)
    [ -n "$path" ] && break
    sleep 0.1
  done
  [ -n "$path" ] || fail "no recovery file named on standard error: $(cat stderr.txt)"
  case $path in
    "$XDG_DATA_HOME"/kwoapp/KWO-*.APP) ;;
    *) fail "the recovery file $path is not in $XDG_DATA_HOME/kwoapp" ;;
  esac
  grep -q "KWO.APP: Path/File access error in module KWOAPP" stderr.txt ||
    fail "no message on standard error: $(cat stderr.txt)"
  cmp -s "$path" expected/KWO.APP || fail "$path does not hold what KWO.APP would have held"
  local title
  title=$(xdotool getwindowname "$window")
  [ "$title" = "Kwomara Application Generator: KWO.APP could not be written; the answers are in $path" ] ||
    fail "the title is: $title"
  kill -0 "$app_pid" 2>/dev/null || fail "the program did not wait for a key after the message"
  # After the pause in which keys typed ahead are dropped.
  sleep 1
  xdotool key space
  local status=
  wait_end 30 || fail "a key did not end the program"
  [ "$status" -eq 1 ] || fail "status $status, not 1"
  [ -d KWO.APP ] || fail "KWO.APP changed"
  saved+=("$path")
}

fail_a_save
fail_a_save
[ "${saved[0]}" != "${saved[1]}" ] || fail "the second failure wrote over the first file"
cmp -s "${saved[0]}" expected/KWO.APP || fail "the first recovery file changed"
[ "$(ls -A "$XDG_DATA_HOME/kwoapp" | wc -l)" -eq 2 ] ||
  fail "the data directory holds: $(ls -A "$XDG_DATA_HOME/kwoapp")"
echo "recovery: two failed saves, two recovery files with the answers, named on standard error and in the title"
