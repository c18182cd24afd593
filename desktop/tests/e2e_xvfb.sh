#!/usr/bin/env bash
# The real window under a virtual X server, typed into with xdotool as a person would: a key
# that beeps and a role key during the intro, a handle with a non-ASCII character and an
# Alt+numeric-pad code, a second field, F10. Checks KWO.APP against the scripted runner's, the
# farewell in the terminal output, the exit status, the beep, and the form in the window at every
# pixel that the trail cannot touch.
#   e2e_xvfb.sh KWOAPP KWOAPP-REPLAY KWO-WINDOW-CHECK
set -euo pipefail

kwoapp=$(realpath "$1")
replay=$(realpath "$2")
check=$(realpath "$3")

work=$(mktemp -d)
# In a sanitizer build: D-Bus, which SDL uses, keeps data to the end of the process.
export LSAN_OPTIONS="suppressions=$(dirname "$(realpath "$0")")/lsan.supp:print_suppressions=0"
xvfb_pid=
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && wait "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "e2e: $*" >&2
  for f in "$work"/live/stderr.txt "$work"/live/stdout.txt; do
    [ -s "$f" ] && { echo "--- $f" >&2; cat "$f" >&2; }
  done
  exit 1
}

. "$(dirname "$(realpath "$0")")/xvfb.sh"
start_xvfb "$work" || fail "no virtual display"

# The expected results from the scripted runner, with the same keys.
mkdir "$work/replay" "$work/live"
cat >"$work/replay/script" <<'EOF'
key 9
key 2
type Zoë
key code:171
key Enter
type Ann
snapshot form.png
key F10
EOF
(cd "$work/replay" && "$replay" script >stdout.txt) || fail "the scripted runner failed"

cd "$work/live"
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/live/audio.raw" "$kwoapp" >stdout.txt 2>stderr.txt &
app_pid=$!

window=$(timeout 20 xdotool search --sync --name '^Kwomara Application Generator$' | head -n1) ||
  fail "no window appeared"
xdotool windowfocus --sync "$window"
# During the intro: 9 is no role (a beep), 2 chooses Supplier; both wait in the queue.
xdotool key --delay 100 9 2
# The intro lasts 16.1 s, the first field's fade half a second more.
sleep 19
kill -0 "$app_pid" 2>/dev/null || fail "the program ended early"
# The window carries the program's icon for taskbars: the logo's letters, 48x48.
xprop -id "$window" -notype 32c _NET_WM_ICON >"$work/icon.txt" || fail "xprop failed"
grep -q '^_NET_WM_ICON = 48, 48, ' "$work/icon.txt" || fail "no 48x48 window icon: $(head -c 80 "$work/icon.txt")"
xdotool type --delay 60 'Zoë'
# Alt held, 1 7 1 on the numeric pad (its cursor keys with NumLock off), Alt released: code 171.
xdotool keydown Alt_L key --delay 60 KP_End KP_Home KP_End keyup Alt_L
xdotool key Return
sleep 1.5
xdotool type --delay 60 'Ann'
# The form as the runner drew it, at every pixel the trail leaves alone (given a few seconds on
# a busy machine for the last keys and the second field's fade).
shown=
for _ in $(seq 10); do
  sleep 0.5
  if "$check" "$window" "$work/replay/form.png" 2>"$work/check.txt"; then
    shown=yes
    break
  fi
done
[ -n "$shown" ] || fail "the window does not show the form: $(cat "$work/check.txt")"
xdotool key F10

status=
for _ in $(seq 100); do
  if ! kill -0 "$app_pid" 2>/dev/null; then
    wait "$app_pid" && status=0 || status=$?
    app_pid=
    break
  fi
  sleep 0.1
done
[ -n "$status" ] || fail "the program did not end after F10"
[ "$status" -eq 0 ] || fail "exit status $status"

[ -f KWO.APP ] || fail "no KWO.APP"
cmp KWO.APP "$work/replay/KWO.APP" || fail "KWO.APP differs from the scripted runner's"
# The handle's line: label, blanks to column 15, "Zo", e diaeresis (137) and one half (171).
head -n1 KWO.APP | cmp - <(printf 'Handle:       Zo\x89\xab\r\n') || fail "the handle's line is wrong"
grep -q "Thank you for joining the KWO team!" stdout.txt || fail "no farewell in the terminal"
cmp stdout.txt "$work/replay/stdout.txt" || fail "the terminal output differs from the runner's"
if grep -q $'\x1b' stdout.txt; then fail "escape sequences in redirected output"; fi
# The beep of the 9: non-zero samples in what the disk audio driver wrote.
[ "$(tr -d '\0' <audio.raw | wc -c)" -gt 0 ] || fail "no beep was heard"
echo "e2e: window, keys, KWO.APP, farewell and beep as expected"
