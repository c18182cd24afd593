#!/usr/bin/env bash
# Every key is taken within one refresh, whatever came before it: after an Alt+numeric-pad code
# and characters that xdotool types through a temporary keymap change (it binds a spare key code
# to each, types it and restores the map), keys that beep are heard at once. The delay is
# measured in the samples of the tone file SDL's disk audio driver writes at the audio rate: the
# file's length just before a key is sent is where its beep would start at once.
#   key_delay_xvfb.sh KWOAPP
set -euo pipefail

kwoapp=$(realpath "$1")
. "$(dirname "$(realpath "$0")")/xvfb.sh"
xvfb_test_setup
fail() {
  echo "key delay: $*" >&2
  [ -s "$work/stderr.txt" ] && cat "$work/stderr.txt" >&2
  exit 1
}
cd "$work"
start_xvfb "$work" || fail "no virtual display"
rate=48000
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw"
"$kwoapp" >stdout.txt 2>stderr.txt &
app_pid=$!
window=$(timeout 20 xdotool search --sync --name '^Kwomara Application Generator$' | head -n1) ||
  fail "no window appeared"
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
# The Cracker form, once the 16 s intro and the first field's fade are over.
xdotool key 1
sleep 18
kill -0 "$app_pid" 2>/dev/null || fail "the program ended early"

# Alt+130 (e acute) into the handle, and e acute and one half typed through keymap changes into
# the next field.
sequence() {
  xdotool keydown alt key KP_1 KP_3 KP_0 keyup alt
  xdotool key Return
  xdotool type "é½"
  xdotool key Return
}
sent=()
# Sends a key that beeps (a key the form has no use for) and notes where the tone file stood.
beep_key() {
  sent+=("$1:$(stat -c %s audio.raw)")
  xdotool key "$1"
}

sequence
# The two fields reached here fade in for half a second each, and keys wait for a fade to end.
sleep 1.5
beep_key Left
sleep 0.4
beep_key Right
sleep 0.4
# Back to the handle, both fields seen: the same sequence again, with no fade in the way, and a
# key that beeps right after it.
xdotool key Up Up
sleep 0.4
sequence
beep_key Left
sleep 0.4
beep_key Home
sleep 0.4
# Started without a terminal, the finished window waits for a key.
xdotool key F10
sleep 1
xdotool key space
wait_end 50 || fail "F10 and a key did not end the program"
[ "$status" -eq 0 ] || fail "status $status"
# The typed codes arrived: e acute (130) twice in the handle, e acute and one half (171) twice in
# the next field.
head -n 2 KWO.APP | cmp - <(printf 'Handle:       \x82\x82\r\nReal First Name:            \x82\xab\x82\xab\r\n') ||
  fail "the answers are not what was typed: $(head -n 2 KWO.APP | od -c | head -n 4)"

# One refresh (17 ms), the audio buffer and the file's write-behind (11 ms each), and room for a
# loaded machine; a key held up by anything (a fade takes 530 ms) is far beyond it.
python3 - "$rate" "${sent[@]}" <<'PY' || fail "a key's beep came late"
import array, sys
rate = int(sys.argv[1])
samples = array.array("f")
with open("audio.raw", "rb") as f:
    samples.frombytes(f.read())
# Beeps: runs of non-zero samples, apart by more than a tenth of a second of silence.
starts, last = [], None
for i, v in enumerate(samples):
    if v != 0.0:
        if last is None or i - last > rate // 10:
            starts.append(i)
        last = i
limit = 0.1
bad = False
for entry in sys.argv[2:]:
    key, size = entry.rsplit(":", 1)
    at = int(size) // 4
    later = [s for s in starts if s >= at]
    if not later:
        print(f"{key}: no beep after it", file=sys.stderr)
        bad = True
        continue
    delay = (later[0] - at) / rate
    print(f"{key}: beep {delay * 1000:.0f} ms after the key")
    bad |= delay > limit
if len(starts) != len(sys.argv) - 2:
    print(f"{len(starts)} beeps for {len(sys.argv) - 2} keys", file=sys.stderr)
    bad = True
sys.exit(1 if bad else 0)
PY
echo "key delay: every beep within one refresh of its key"
