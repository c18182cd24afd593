#!/usr/bin/env bash
# A failed save started as from a menu (no terminal, standard output and error in files) under a
# virtual X server: the answers go to a recovery file in $XDG_DATA_HOME/kwoapp/ that holds exactly
# what the replay runner writes to KWO.APP for the same keys; its full path is on standard error
# and in the window's title while the message waits for a key; after the key the window shows,
# read off its pixels, what standard error said (the failure, and the recovery file's path, which
# is longer than a row and not all ASCII) until another key ends the program with status 1; a
# second failure makes a second file and leaves the first as it was.
#   recovery_xvfb.sh KWOAPP KWOAPP-REPLAY KWO_WINDOW_CHECK
set -euo pipefail

kwoapp=$(realpath "$1")
replay=$(realpath "$2")
check=$(realpath "$3")
. "$(dirname "$(realpath "$0")")/xvfb.sh"
xvfb_test_setup
# Substrings below count characters, not bytes.
export LC_ALL=C.UTF-8
export XDG_DATA_HOME="$work/données-$(printf 'x%.0s' $(seq 60))"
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
  # The window's last screen: what standard error said, in rows of 80 columns.
  local want="Kwomara Application Generator (finished, press a key to close): KWO.APP could not be written; the answers are in $path"
  for _ in $(seq 50); do
    title=$(xdotool getwindowname "$window" 2>/dev/null || true)
    [ "$title" = "$want" ] && break
    sleep 0.1
  done
  [ "$title" = "$want" ] || fail "the finished window's title is: $title"
  kill -0 "$app_pid" 2>/dev/null || fail "the window closed before the recovery file was shown"
  local report
  report=$(sed -n 's/^.*KWO\.APP: \(Path\/File access error in module KWOAPP .*\)$/\1/p' stderr.txt)
  {
    echo "$(pwd -P)/KWO.APP could not be written:"
    echo "$report"
    echo
    echo "The answers are saved in"
    echo "${path:0:80}"
    echo "${path:80}"
  } >notice.txt
  [ "${#path}" -gt 80 ] || fail "the recovery file's path fits a row: $path"
  for _ in 1 2 3 4 5; do
    "$check" text "$window" notice.txt aaaaaa >/dev/null 2>check.txt && break
    sleep 0.2
  done
  "$check" text "$window" notice.txt aaaaaa >/dev/null 2>check.txt ||
    fail "the window does not show where the answers are: $(cat check.txt)"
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
echo "recovery: two failed saves, two recovery files with the answers, named on standard error, in the title and on the last screen"
