#!/usr/bin/env bash
# The README's first command builds what it promises: the game and the music rendered ahead, so
# that a newcomer's first run renders nothing while they play. Built in a folder of its own.
# Arguments: the type5806 executable, the tests/ folder.
set -euo pipefail
binary=$1 tests=$2
cache="$(dirname "$binary")/CMakeCache.txt"
if grep -q '^T5_SANITIZE:BOOL=ON' "$cache" 2>/dev/null; then
  echo "play: the release run covers it"; exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# setup.sh finds everything installed already (test.sh ran it) and installs nothing.
T5_BUILD_DIR="$work/build" bash "$tests/../scripts/play.sh" --version >"$work/log" 2>&1 ||
  { echo "play: play.sh failed:" >&2; tail -n 30 "$work/log" >&2; exit 1; }
out=$(tail -n 1 "$work/log")
[ "$out" = "type5806 $(sed -n 's/^project(type5806 VERSION \([0-9.]*\).*/\1/p' "$tests/../CMakeLists.txt")" ] ||
  { echo "play: the game it started said: $out" >&2; exit 1; }
entries=$(find "$work/build" -maxdepth 1 -name 'music-*.opus' | wc -l)
pieces=$(find "$work/build" -maxdepth 1 -name '*.mid' | wc -l)
[ "$pieces" -gt 0 ] && [ "$entries" -eq "$pieces" ] ||
  { echo "play: $entries pieces rendered ahead of $pieces" >&2; exit 1; }
echo "play: built and started, $entries pieces rendered ahead"
