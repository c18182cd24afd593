#!/usr/bin/env bash
# The real window under a virtual X server, typed into with xdotool as a person would: a key
# that beeps and a role key during the intro, a handle with a non-ASCII character and an
# Alt+numeric-pad code, a second field, F10. Checks the title picture in the window while it
# holds still at the start, KWO.APP against the scripted runner's, the exit status, the beep, and
# the form in the window at every pixel that the trail cannot touch.
#   e2e_xvfb.sh KWOAPP KWOAPP-REPLAY KWO-WINDOW-CHECK [window|terminal]
# window (the default): started as a desktop menu starts it, standard output no terminal. After
# F10 the window stays, titled as finished with KWO.APP's full path, and shows the farewell cell
# for cell as the runner's text screen; neither the F10's release nor Shift closes it, a key does.
# terminal: started from a terminal (script gives it one). The farewell goes to the terminal, in
# the terminal's own colours, and the program ends right after F10.
set -euo pipefail

kwoapp=$(realpath "$1")
replay=$(realpath "$2")
check=$(realpath "$3")
mode=${4:-window}

. "$(dirname "$(realpath "$0")")/xvfb.sh"
xvfb_test_setup
fail() {
  echo "e2e ($mode): $*" >&2
  for f in "$work"/live/stderr.txt "$work"/live/stdout.txt; do
    [ -s "$f" ] && { echo "--- $f" >&2; cat -v "$f" >&2; }
  done
  exit 1
}

start_xvfb "$work" || fail "no virtual display"

# The expected results from the scripted runner, with the same keys: the title picture as it
# stands at the role prompt with the trace of its palettes, the form, the farewell.
mkdir "$work/replay" "$work/live"
cat >"$work/replay/script" <<'EOF'
trace trace.txt
snapshot intro.png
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
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/live/audio.raw"
if [ "$mode" = terminal ]; then
  script -qefc "$kwoapp 2>stderr.txt" /dev/null </dev/null >stdout.txt &
else
  "$kwoapp" >stdout.txt 2>stderr.txt &
fi
app_pid=$!

window=$(timeout 20 xdotool search --sync --name '^Kwomara Application Generator$' | head -n1) ||
  fail "no window appeared"
# For its first 2.2 s the title picture holds still in the colours of its first palette block.
wait_title_picture "$check" "$window" "$work/replay/intro.png" "$work/replay/trace.txt" ||
  fail "the window does not show the title picture as it starts: $(cat "$work/check.txt")"
xdotool windowfocus --sync "$window"
# During the intro: 9 is no role (a beep), 2 chooses Supplier; both wait in the queue.
xdotool key --delay 100 9 2
# The intro lasts 16.1 s, the first field's fade half a second more.
sleep 19
kill -0 "$app_pid" 2>/dev/null || fail "the program ended early"
# The window carries the program's icon for taskbars at every size of the icon theme's files.
xprop -len 1000000 -id "$window" -notype 32c _NET_WM_ICON >"$work/icon.txt" || fail "xprop failed"
sizes=$(sed 's/^_NET_WM_ICON = //' "$work/icon.txt" | tr -d ' ' | tr ',' '\n' | awk '
  { item[NR] = $1 }
  END { i = 1; while (i < NR) { w = item[i]; h = item[i + 1]; printf "%sx%s ", w, h; i += 2 + w * h }
        if (i != NR + 1) printf "(items left over)" }')
[ "$sizes" = "16x16 32x32 48x48 64x64 128x128 256x256 " ] || fail "the window's icon sizes: $sizes"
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

if [ "$mode" = terminal ]; then
  wait_end 30 || fail "the program did not end right after F10"
  [ "$status" -eq 0 ] || fail "exit status $status"
  xdotool search --name '^Kwomara' >/dev/null && fail "the window is still there"
  # The terminal shows the farewell; its text is in the terminal's own colours, with no
  # background of its own (which shows as dark strips on a light theme).
  grep -qF $'\x1b[0;1mThank you for joining the KWO team!' stdout.txt ||
    fail "no farewell in the terminal's bold text colour"
  if grep -qP '\x1b\[(?:[0-9]*;)*(?:4[0-9]|10[0-7])(?:;[0-9]*)*m' stdout.txt; then
    fail "the terminal output sets a background colour"
  fi
else
  # The window stays with the farewell, its title saying that the program has finished and
  # where KWO.APP went.
  want="Kwomara Application Generator (finished, press a key to close): $(pwd -P)/KWO.APP written"
  title=
  for _ in $(seq 50); do
    title=$(xdotool getwindowname "$window" 2>/dev/null || true)
    [ "$title" = "$want" ] && break
    sleep 0.1
  done
  [ "$title" = "$want" ] || fail "the window's title is '$title', not '$want'"
  sleep 1
  kill -0 "$app_pid" 2>/dev/null || fail "the window closed after F10"
  "$check" text "$window" "$work/replay/stdout.txt" ffffff >/dev/null 2>"$work/check.txt" ||
    fail "the window does not show the farewell: $(cat "$work/check.txt")"
  # A modifier alone is no key to leave on.
  xdotool key shift
  sleep 0.5
  kill -0 "$app_pid" 2>/dev/null || fail "Shift closed the finished window"
  xdotool key space
  wait_end 30 || fail "a key did not end the finished program"
  [ "$status" -eq 0 ] || fail "exit status $status"
  grep -q "Thank you for joining the KWO team!" stdout.txt || fail "no farewell on standard output"
  cmp stdout.txt "$work/replay/stdout.txt" || fail "standard output differs from the runner's"
  if grep -q $'\x1b' stdout.txt; then fail "escape sequences in redirected output"; fi
fi

[ -f KWO.APP ] || fail "no KWO.APP"
cmp KWO.APP "$work/replay/KWO.APP" || fail "KWO.APP differs from the scripted runner's"
# The handle's line: label, blanks to column 15, "Zo", e diaeresis (137) and one half (171).
head -n1 KWO.APP | cmp - <(printf 'Handle:       Zo\x89\xab\r\n') || fail "the handle's line is wrong"
# The beep of the 9: non-zero samples in what the disk audio driver wrote.
[ "$(tr -d '\0' <audio.raw | wc -c)" -gt 0 ] || fail "no beep was heard"
echo "e2e ($mode): title picture, keys, KWO.APP, farewell and beep as expected"
