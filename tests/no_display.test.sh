#!/usr/bin/env bash
# The window mode without a display ends at once with status 5 and one line that says so,
# rather than running on where nobody can see it.
# Arguments: the type5806 executable, the tests/ folder.
set -euo pipefail
binary=$1
work=$(mktemp -d /tmp/t5nodisplay.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/game"
status=0
# The deadline only keeps a fault from hanging the suite; the program ends long before it.
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 60 "$binary" --folder "$work/game" \
  >"$work/out" 2>"$work/err" || status=$?
fail() { echo "no_display: $*" >&2; cat "$work/err" >&2; exit 1; }
[ "$status" -eq 5 ] || fail "ended with status $status, not 5"
[ "$(wc -l <"$work/err")" -eq 1 ] || fail "standard error is not one line"
grep -q "^type5806: no display" "$work/err" || fail "the line does not say there is no display"
[ ! -s "$work/out" ] || fail "it wrote to standard output"
[ ! -e "$work/game/Shoot.Dat" ] || fail "it made a score file first"
echo "no_display: $(cat "$work/err")"
