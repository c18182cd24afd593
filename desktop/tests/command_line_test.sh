#!/usr/bin/env bash
# The program's options are answered before any display is looked at: with no display, and with
# one that names no X server (where opening it would fail with status 1), --help and --version
# print to standard output with status 0, anything else is refused with the usage line on
# standard error and status 2. Both answers keep within 80 columns, --help names where bugs go
# and the home page, --version the copyright and the licence; an answer that cannot be written
# is said on standard error and fails with status 1.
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
    # The last two lines, as GNU programs end their help.
    [ "$(tail -n 2 "$work/out")" = "Report bugs to: <https://kwomara.org/kwoapp/bugs/>
kwoapp home page: <https://kwomara.org/kwoapp/>" ] || fail "$help ends: $(tail -n 2 "$work/out")"
  done
  run "$display" --version
  [ "$status" -eq 0 ] || fail "--version ($display display): status $status"
  [ "$(head -n 1 "$work/out")" = "kwoapp 1.0" ] || fail "--version: $(cat "$work/out")"
  grep -qx "Copyright (C) 20[0-9][0-9] KWO coding crew" "$work/out" || fail "--version: no copyright"
  # The licence the package's copyright file states.
  grep -qx "License GPLv2+: GNU GPL version 2 or later" "$work/out" || fail "--version: no licence"
  grep -qx "There is NO WARRANTY, to the extent permitted by law." "$work/out" ||
    fail "--version: no warranty line"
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

# Every line of either answer fits 80 columns.
for option in --help --version; do
  run none "$option"
  long=$(LC_ALL=C.UTF-8 awk 'length($0) > 80' "$work/out")
  [ -z "$long" ] || fail "$option has lines wider than 80 columns: $long"
done

# Nowhere to write the answer is a failure, said on standard error, not a silent success.
for option in --help --version; do
  for into in full closed; do
    status=0
    if [ "$into" = full ]; then
      "$kwoapp" "$option" >/dev/full 2>"$work/err" || status=$?
      want="kwoapp: write error: No space left on device"
    else
      "$kwoapp" "$option" >&- 2>"$work/err" || status=$?
      want="kwoapp: write error: Bad file descriptor"
    fi
    [ "$status" -eq 1 ] || fail "$option into a $into standard output: status $status"
    [ "$(cat "$work/err")" = "$want" ] || fail "$option into a $into standard output: $(cat "$work/err")"
  done
done
echo "command line: --help, --version, their width, write errors and refusals checked"
