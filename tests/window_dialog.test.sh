#!/usr/bin/env bash
# The input dialog as a desktop window under Xvfb: a transient of the game window centred
# over it, Japanese typed through text input and edited by characters, the mouse's Cancel,
# the window manager's close, and the game's timers running on while it is open. What the
# dialog answered is read back from the run's record.
# Arguments: the type5806 executable, the tests/ folder.
set -euo pipefail
binary=$1
tests=$2
for tool in Xvfb xdotool xwininfo xprop python3; do
  command -v "$tool" >/dev/null || { echo "window_dialog: missing $tool" >&2; exit 1; }
done

work=$(mktemp -d /tmp/t5dialog.XXXXXX)
xvfb_pid=""
game_pid=""
cleanup() {
  if [ -n "$game_pid" ]; then kill "$game_pid" 2>/dev/null || true; wait "$game_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "window_dialog: $*" >&2; exit 1; }

# Xvfb picks a free display itself and writes its number. Without -noreset the server
# resets whenever its last client leaves (each xdotool below is one), and a program that
# connects meanwhile is turned away: "no display".
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 600); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(tr -dc 0-9 <"$work/display")"

mkdir "$work/game"
build=$(dirname "$binary")
for f in my.bmp zako.bmp boss.bmp op.mid bgm.mid boss.mid Bak1.wav; do
  [ -f "$build/$f" ] && cp "$build/$f" "$work/game/"
done
[ -f "$work/game/my.bmp" ] || { echo "window_dialog: no sprite sheets in the build; skipped"; exit 0; }

record=$work/record
# The deadline only keeps a fault from hanging the suite.
SDL_AUDIODRIVER=dummy timeout 900 "$binary" --folder "$work/game" --record "$record" 2>"$work/game.err" &
game_pid=$!

# Waits (up to 60 s: a busy machine is slow) for a window of the game with this caption;
# prints its id. With a second argument, says nothing and ends non-zero when none comes.
window_named() {
  for _ in $(seq 600); do
    local id
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1 || true)
    [ -n "$id" ] && { echo "$id"; return; }
    kill -0 "$game_pid" 2>/dev/null || fail "the game ended: $(cat "$work/game.err")"
    sleep 0.1
  done
  [ $# -gt 1 ] && return 1
  fail "no window '$1'"
}
gone() {
  for _ in $(seq 600); do
    [ -z "$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true)" ] && return
    sleep 0.1
  done
  fail "the window '$1' stayed open"
}
geometry() { xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width/{w=$NF} /Height/{h=$NF} END{print x, y, w, h}'; }
focus() { xdotool windowfocus --sync "$1"; }
# Times the record holds a line like PATTERN.
recorded() { grep -c "$1" "$record" 2>/dev/null || true; }
# F5 pressed as the focus comes back to the game can be lost on a busy machine: pressed again.
# Shift pressed after it tells: its release reaches the game whether the dialog opened or not,
# and comes after the F5 the game saw, if it saw one.
open_speed_dialog() {
  dialog=""
  for _ in 1 2 3; do
    local f5 shift
    f5=$(recorded '^down F5$')
    shift=$(recorded '^up Shift$')
    focus "$game"
    xdotool key F5 shift
    for _ in $(seq 600); do
      [ "$(recorded '^up Shift$')" -gt "$shift" ] && break
      sleep 0.1
    done
    [ "$(recorded '^down F5$')" -gt "$f5" ] || continue
    dialog=$(window_named Speed)
    break
  done
  [ -n "$dialog" ] || fail "the game did not see F5"
}
# The n-th answer of the run, once the record holds it (up to 60 s).
answer() {
  for _ in $(seq 600); do
    local said
    said=$(grep -E '^(answer|cancel)' "$record" | sed -n "$1p")
    [ -n "$said" ] && { echo "$said"; return; }
    sleep 0.1
  done
  echo "no answer $1"
}
# Times the attract timer fired since the last F5, while that dialog is open.
fired_while_open() {
  awk '/^down F5$/ {n = 0; open = 1} /^(answer|cancel)/ {open = 0}
       open && /^timers / {n += gsub(/D/, "", $2)} END {print n + 0}' "$record"
}

game=$(window_named TYPE-5806)

open_speed_dialog
xprop -id "$dialog" WM_TRANSIENT_FOR | grep -qi "$(printf "0x%x" "$game")" || fail "the dialog is not a transient of the game window: $(xprop -id "$dialog" WM_TRANSIENT_FOR), game $(printf "0x%x" "$game")"
xprop -id "$dialog" _NET_WM_WINDOW_TYPE | grep -q DIALOG || fail "the dialog is not typed as a dialog"
read -r gx gy gw gh < <(geometry "$game")
read -r dx dy dw dh < <(geometry "$dialog")
cx=$((gx + gw / 2 - dx - dw / 2)); cy=$((gy + gh / 2 - dy - dh / 2))
[ "${cx#-}" -le 1 ] && [ "${cy#-}" -le 1 ] || fail "the dialog is not centred over the game ($dx,$dy ${dw}x$dh over $gx,$gy ${gw}x$gh)"

# Typing replaces the selected default; Backspace takes one character, not one byte.
focus "$dialog"
python3 "$tests/e2e/xwm.py" type "速い2x"
xdotool key BackSpace BackSpace Return
gone Speed
said=$(answer 1)
[ "$said" = "answer 速い" ] || fail "the dialog answered '$said', not 'answer 速い'"

# Cancel by the mouse.
open_speed_dialog
read -r dx dy dw dh < <(geometry "$dialog")
xdotool mousemove "$((dx + dw - 12 - 37))" "$((dy + 12 + 23 + 6 + 11))" click 1
gone Speed
said=$(answer 2)
[ "$said" = "cancel" ] || fail "a click on Cancel answered '$said'"

# The window manager's close is Cancel too; the game's timers run on while the dialog waits.
open_speed_dialog
focus "$dialog"
xdotool type --delay 50 "5"
# The attract timer fires every 100 ms: the dialog stays open until it has fired 15 times,
# which it never would if the dialog's wait held the timers.
for _ in $(seq 600); do [ "$(fired_while_open)" -ge 15 ] && break; sleep 0.1; done
fired=$(fired_while_open)
[ "$fired" -ge 15 ] || fail "the attract timer fired $fired times in 60 s while the dialog was open"
python3 "$tests/e2e/xwm.py" close "$dialog"
gone Speed
said=$(answer 3)
[ "$said" = "cancel" ] || fail "closing the dialog's window answered '$said'"

python3 "$tests/e2e/xwm.py" close "$game"
for _ in $(seq 600); do kill -0 "$game_pid" 2>/dev/null || break; sleep 0.1; done
wait "$game_pid" || fail "the game did not end cleanly"
game_pid=""
echo "window_dialog: 1 passed, 0 failed"
