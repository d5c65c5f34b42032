#!/usr/bin/env bash
# Installs what building and playing need, builds the game and starts it. Extra arguments go
# to the game.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh play
# A new build folder leaves the tests out (the benchmarks too, without Google Benchmark); one
# that test.sh made keeps them.
options=()
[ -f build/CMakeCache.txt ] || options=(-DBUILD_TESTING=OFF)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release "${options[@]}" >/dev/null
ninja -C build type5806
exec ./build/type5806 "$@"
