#!/usr/bin/env bash
# A long soak under the address and undefined-behaviour sanitizers: a random player (keys
# pressed, held and let go, pauses, minimizes, music that ends, dialog answers of any text and
# any speed) plays the whole program headless for TICKS frame ticks, and the promises of the
# rules are checked after every event. The memory is printed at every hour of the virtual
# clock (under the sanitizer it includes the freed memory held back to catch late uses).
#
#   bash scripts/soak.sh [TICKS] [SEED]          (1000000 ticks, seed 5806)
#
# It builds build-asan as scripts/test.sh does and runs the soak test from there, at the
# lowest priority. The suite's own soak is the same test with 100000 ticks.
set -euo pipefail
cd "$(dirname "$0")/.."
ticks=${1:-1000000}
seed=${2:-5806}
for v in "$ticks" "$seed"; do
  case $v in '' | *[!0-9]*) echo "soak: TICKS and SEED are whole numbers: $v" >&2; exit 2 ;; esac
done
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DT5_SANITIZE=ON -DT5_BENCH=OFF >/dev/null
ninja -C build-asan tests/test_reliability_soak type5806 >/dev/null
echo "soak: $ticks ticks, seed $seed, started $(date -u +%H:%M:%S)"
start=$(date +%s)
status=0
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  T5_SOAK_TICKS=$ticks T5_SOAK_SEED=$seed SDL_AUDIODRIVER=dummy XDG_CACHE_HOME="$PWD/build-asan/test-cache" \
  nice -n 19 build-asan/tests/test_reliability_soak --gtest_filter='Soak.ARandomPlayer*' || status=$?
echo "soak: status $status after $(( $(date +%s) - start )) s"
exit "$status"
