#!/usr/bin/env bash
# A game recorded in the window, under Xvfb and played with real key events, verifies in the
# headless run and ends in the same state. Arguments: the type5806 executable, the tests/ folder.
set -euo pipefail
binary=$(realpath "$1")
tests=$(realpath "$2")
for tool in Xvfb xdotool python3; do
  command -v "$tool" >/dev/null || { echo "replay_window: missing $tool (scripts/setup.sh installs it)" >&2; exit 1; }
done

work=$(mktemp -d /tmp/t5replaywin.XXXXXX)
pids=()
finish() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT
mkdir "$work/folder"
for f in my.bmp zako.bmp boss.bmp op.mid bgm.mid boss.mid Bak1.wav; do
  cp "$(dirname "$binary")/$f" "$work/folder/"
done

# An X server of our own, on whatever display is free; without -noreset it resets when its
# last client leaves, and turns away a program that connects meanwhile.
exec 3> >(cat >"$work/display")
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 600); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "replay_window: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
export SDL_AUDIODRIVER=dummy
# A window manager, so that a minimize really iconifies the window.
if [ -f "$tests/e2e/xwm.py" ]; then
  python3 "$tests/e2e/xwm.py" manage >"$work/xwm.log" 2>&1 &
  pids+=($!)
  # Until it has taken the root, a map may go past it or be held by a manager not yet reading.
  for _ in $(seq 600); do grep -q '^ready$' "$work/xwm.log" && break; sleep 0.1; done
  grep -q '^ready$' "$work/xwm.log" || { echo "replay_window: the manager did not start" >&2; cat "$work/xwm.log" >&2; exit 1; }
fi

"$binary" --folder "$work/folder" --record "$work/window.rec" --dump "$work/window.json" >"$work/game.log" 2>&1 &
game=$!
pids+=($game)
# What a stuck start looks like, for the log: the game's threads and what they wait in, the
# windows the server has and what the manager saw.
stuck() {
  echo "replay_window: $1" >&2
  cat "$work/game.log" >&2
  [ -d "/proc/$game/task" ] && for t in /proc/$game/task/*; do echo "thread $(cat "$t/comm" 2>/dev/null): $(cat "$t/wchan" 2>/dev/null)" >&2; done
  xdotool search --name '.' 2>/dev/null | while read -r w; do echo "window $w: $(xdotool getwindowname "$w" 2>/dev/null)" >&2; done
  [ -f "$work/xwm.log" ] && sed 's/^/xwm: /' "$work/xwm.log" >&2
  exit 1
}
window=""
for _ in $(seq 1200); do
  window=$(xdotool search --name '^TYPE-5806$' 2>/dev/null | head -n1) && [ -n "$window" ] && break
  kill -0 "$game" 2>/dev/null || { wait "$game" && rc=0 || rc=$?; stuck "the game ended with $rc before its window appeared"; }
  sleep 0.1
done
[ -n "$window" ] || stuck "the game window did not appear in 120 s"
focus() { xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"; }
# Waits (up to 60 s: a busy machine is slow) until the record holds N lines like PATTERN:
# the game has seen the key or the window's change.
seen() {
  for _ in $(seq 600); do
    local n
    n=$(grep -c "$1" "$work/window.rec" 2>/dev/null || true)
    [ "${n:-0}" -ge "$2" ] && return
    sleep 0.1
  done
  echo "replay_window: the game did not record $1 (${2}x) in 60 s" >&2
  exit 1
}
# Waits until the game has ticked N more times: Timer1's firings in the record.
ticks_now() { grep '^timers ' "$work/window.rec" 2>/dev/null | tr -cd 1 | wc -c; }
ticks() {
  local goal=$(($(ticks_now) + $1))
  for _ in $(seq 600); do
    [ "$(ticks_now)" -ge "$goal" ] && return
    sleep 0.1
  done
  echo "replay_window: the game did not tick $1 times in 60 s" >&2
  exit 1
}
# Waits until the game has ended: Esc held at a tick ends it, and the record's check line
# follows the firing that did.
ended() {
  for _ in $(seq 600); do
    awk '/^down Esc$/ {n = NR} /^check / && n && NR > n {found = 1} END {exit !found}' \
      "$work/window.rec" && return
    sleep 0.1
  done
  echo "replay_window: the game did not end on Esc in 60 s" >&2
  exit 1
}
focus
xdotool key space; seen '^down Space$' 1; ticks 80
xdotool keydown Right; seen '^down Right$' 1; ticks 60; xdotool keyup Right; seen '^up Right$' 1
xdotool keydown Up; seen '^down Up$' 1; ticks 30; xdotool keyup Up; seen '^up Up$' 1
# F3 is read at the next tick: a few ticks paused, then a few playing again.
xdotool key F3; seen '^down F3$' 1; ticks 40
xdotool key F3; seen '^down F3$' 2; ticks 40
xdotool windowminimize "$window"; seen '^minimize$' 1
xdotool windowmap "$window"; seen '^restore$' 1; focus
xdotool key F3; seen '^down F3$' 3
xdotool keydown Down; seen '^down Down$' 1; ticks 40; xdotool keyup Down; seen '^up Down$' 1; ticks 30
xdotool keydown Escape; ended; xdotool keyup Escape; seen '^up Esc$' 1
xdotool key Return; seen '^up Enter$' 1
# The table, then the title, then the end: Esc on the table brings the title back, Esc on the
# title ends the program, whichever of the two the attract cycle shows when the key comes.
for n in 2 3 4; do
  kill -0 "$game" 2>/dev/null || break
  xdotool key Escape
  for _ in $(seq 600); do
    kill -0 "$game" 2>/dev/null || break
    [ "$(grep -c '^up Esc$' "$work/window.rec")" -ge "$n" ] && break
    sleep 0.1
  done
done
for _ in $(seq 600); do kill -0 "$game" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$game" 2>/dev/null; then echo "replay_window: the game did not quit" >&2; exit 1; fi

for expected in '^down Space$' '^minimize$' '^restore$' '^down F3$' '^timers 1' '^end$'; do
  grep -q "$expected" "$work/window.rec" || { echo "replay_window: the record lacks $expected" >&2; exit 1; }
done
verdict=$("$binary" --headless --folder "$work/folder" --replay "$work/window.rec" --dump "$work/headless.json")
echo "$verdict"
[[ $verdict == verified:* ]]
# The same final state, apart from the folder each run lived in.
python3 - "$work/window.json" "$work/headless.json" <<'PY'
import json, sys
def portable(path):
    d = json.load(open(path))
    d["AppPath"] = ""
    for player in ("MMCbgm", "MMCBak"):
        d[player]["file"] = d[player]["file"].rsplit("/", 1)[-1]
    return d
window, headless = portable(sys.argv[1]), portable(sys.argv[2])
differ = [k for k in window if window[k] != headless.get(k)]
if differ:
    sys.exit("replay_window: the final states differ in " + ", ".join(differ))
print("replay_window: the window's final state and the headless replay's are the same (%d ticks)" % window["ticks"])
PY
