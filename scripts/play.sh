#!/usr/bin/env bash
# Installs what building and playing need, builds the game and starts it. Extra arguments go
# to the game.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh play
# A new build folder leaves the tests out (the benchmarks too, without Google Benchmark); one
# that test.sh made keeps them.
# T5_BUILD_DIR names another build folder.
build=${T5_BUILD_DIR:-build}
options=()
[ -f "$build/CMakeCache.txt" ] || options=(-DBUILD_TESTING=OFF)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${options[@]}" >/dev/null
# The music rendered ahead too, as the README promises: without it the first run renders the
# pieces while the player plays.
targets=(type5806)
# Listed whole first: grep -q would leave early and fail the pipe under pipefail.
listed=$(ninja -C "$build" -t targets all)
grep -q '^music_ahead:' <<<"$listed" && targets+=(music_ahead)
ninja -C "$build" "${targets[@]}"
exec "$build/type5806" "$@"
