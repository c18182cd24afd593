#!/usr/bin/env bash
# The program's options are answered before any display is looked at: with no display, and with
# one that names no X server (where opening it would fail with status 1), --help and --version
# print to standard output with status 0, anything else is refused with the usage line on
# standard error and status 2.
#   command_line_test.sh KWOAPP
set -euo pipefail
kwoapp=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "command line: $*" >&2
  exit 1
}
usage="usage: kwoapp [--help | --version]"

# display arguments... -> status, standard output, standard error in $work
run() {
  local display=$1
  shift
  status=0
  if [ "$display" = none ]; then
    env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$kwoapp" "$@" >"$work/out" 2>"$work/err" || status=$?
  else
    env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:4095 "$kwoapp" "$@" >"$work/out" 2>"$work/err" || status=$?
  fi
}

for display in none dead; do
  for help in --help -h "--version --help"; do
    # shellcheck disable=SC2086
    run "$display" $help
    [ "$status" -eq 0 ] || fail "$help ($display display): status $status"
    [ ! -s "$work/err" ] || fail "$help ($display display): $(cat "$work/err")"
    [ "$(head -n 1 "$work/out")" = "$usage" ] || fail "$help: $(head -n 1 "$work/out")"
    for key in "1, 2, 3" Esc F10 Backspace Alt+Enter KWO.APP; do
      grep -qF -- "$key" "$work/out" || fail "$help does not name $key"
    done
  done
  run "$display" --version
  [ "$status" -eq 0 ] || fail "--version ($display display): status $status"
  [ "$(cat "$work/out")" = "kwoapp 1.0" ] || fail "--version: $(cat "$work/out")"
  [ ! -s "$work/err" ] || fail "--version: $(cat "$work/err")"
  for bad in --bogus -x --helpme "" - -- "--help extra" "--version -v"; do
    # shellcheck disable=SC2086
    if [ -z "$bad" ]; then run "$display" ""; else run "$display" $bad; fi
    [ "$status" -eq 2 ] || fail "'$bad' ($display display): status $status, not 2"
    [ ! -s "$work/out" ] || fail "'$bad': printed $(cat "$work/out")"
    [ "$(tail -n 1 "$work/err")" = "$usage" ] || fail "'$bad': $(cat "$work/err")"
    [ "$(wc -l <"$work/err")" -eq 2 ] || fail "'$bad': $(cat "$work/err")"
  done
done

# Nowhere to write the answer is a failure, not a silent success.
status=0
"$kwoapp" --version >/dev/full 2>/dev/null || status=$?
[ "$status" -eq 1 ] || fail "--version into a full disk: status $status"
echo "command line: --help, --version and refusals checked"
