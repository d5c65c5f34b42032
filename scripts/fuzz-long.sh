#!/usr/bin/env bash
# Long libFuzzer runs, outside the test suite's time budget: every harness under tests/fuzz/
# (each fuzz_NAME.cpp) for MINUTES of CPU time, one process per harness, all at once, at the
# lowest priority so that whatever else runs on the machine keeps its pace.
#
#   bash scripts/fuzz-long.sh [--merge] [MINUTES] [NAME...]     (30 minutes, every harness)
#
# The working corpus of each harness is kept between runs in tests/fuzz/long/NAME (not
# committed), so every run goes on from the last. --merge then adds to tests/fuzz/corpus/NAME
# only the inputs that reach new code, which keeps the committed seeds a small set.
# A crash, a leak, a time-out or a failed check is kept in build-fuzz/findings with the log;
# the script then ends with status 1. The figures of each run go to build-fuzz/long-summary.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
merge=0
if [ "${1:-}" = --merge ]; then merge=1; shift; fi
minutes=${1:-30}
shift || true
case $minutes in '' | *[!0-9]*) echo "fuzz-long: MINUTES must be a whole number: $minutes" >&2; exit 2 ;; esac

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for src in tests/fuzz/fuzz_*.cpp; do
    n=$(basename "$src" .cpp)
    names+=("${n#fuzz_}")
  done
fi
for n in "${names[@]}"; do
  [ -f "tests/fuzz/fuzz_$n.cpp" ] || { echo "fuzz-long: no harness tests/fuzz/fuzz_$n.cpp" >&2; exit 2; }
done

cc=$(command -v clang || command -v clang-14 || true)
cxx=$(command -v clang++ || command -v clang++-14 || true)
[ -n "$cc" ] && [ -n "$cxx" ] || { echo "fuzz-long: clang is missing (bash scripts/setup.sh)" >&2; exit 1; }
build=${FUZZ_BUILD:-build-fuzz}  # a build folder of its own: FUZZ_BUILD=build-fuzz2 for a second run at once
CC=$cc CXX=$cxx cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DT5_FUZZ=ON -DT5_ASSETS=OFF -DT5_BENCH=OFF >/dev/null
ninja -C "$build" fuzzers >/dev/null

found=$build/findings
mkdir -p "$found" "$build/logs"
run() {
  local name=$1 work=tests/fuzz/long/$1 seeds=()
  mkdir -p "$work"
  [ -d "tests/fuzz/corpus/$name" ] && seeds=("tests/fuzz/corpus/$name")
  set +e
  LSAN_OPTIONS=suppressions=tests/fuzz/lsan.supp nice -n 19 "$build/fuzz/fuzz_$name" \
    -max_total_time=$((minutes * 60)) -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$found/$name-" "$work" "${seeds[@]}" >"$build/logs/$name.log" 2>&1
  echo $? >"$build/logs/$name.rc"
}
echo "fuzz-long: ${names[*]} for $minutes CPU-minutes each, started $(date -u +%H:%M:%S)"
for n in "${names[@]}"; do run "$n" & done
wait

failed=0
summary=$build/long-summary.txt
: >"$summary"
for n in "${names[@]}"; do
  log=$build/logs/$n.log
  rc=$(cat "$build/logs/$n.rc")
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  cov=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -1 || true)
  files=$(find "tests/fuzz/long/$n" -type f | wc -l)
  if [ "$rc" = 0 ]; then verdict="no finding"; else verdict="FAILED (status $rc), see $found and $log"; failed=1; fi
  echo "fuzz_$n: $runs runs in $minutes min, ${cov:-no coverage line}, corpus $files files: $verdict" | tee -a "$summary"
  [ "$rc" = 0 ] || grep -m2 -E '^==.*ERROR|^SUMMARY' "$log" >&2 || true
  if [ "$merge" = 1 ] && [ "$rc" = 0 ]; then
    mkdir -p "tests/fuzz/corpus/$n"
    nice -n 19 "$build/fuzz/fuzz_$n" -merge=1 "tests/fuzz/corpus/$n" "tests/fuzz/long/$n" \
      >"$build/logs/$n.merge.log" 2>&1
    echo "  merged: tests/fuzz/corpus/$n now $(find "tests/fuzz/corpus/$n" -type f | wc -l) files," \
         "$(du -sk "tests/fuzz/corpus/$n" | cut -f1) kB" | tee -a "$summary"
  fi
done
exit "$failed"
