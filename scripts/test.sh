#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: a release build, and a
# debug build with the address and undefined-behaviour sanitizers. Warnings are errors.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test
python3 scripts/check_structure.py
bash scripts/format.sh --check
jobs=$(nproc)
run() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DBUILD_TESTING=ON -DT5_WERROR=ON "$@" >/dev/null
  ninja -C "$dir"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600)
}
echo "== release build"
run build -DCMAKE_BUILD_TYPE=Release
echo "== sanitizer build"
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run build-asan -DCMAKE_BUILD_TYPE=Debug -DT5_SANITIZE=ON -DT5_BENCH=OFF
