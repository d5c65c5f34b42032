#!/usr/bin/env bash
# Long libFuzzer runs, outside the test suite's time budget: every harness under tests/fuzz/
# (each fuzz_NAME.cpp) for MINUTES of CPU time each, all harnesses at once, at the lowest
# priority so that whatever else runs on the machine keeps its pace.
#
#   bash scripts/fuzz-long.sh [--merge] [MINUTES] [NAME...]     (30 minutes, every harness)
#
# The budget is CPU time, not time on the clock: on a busy machine a process at the lowest
# priority gets a fraction of a core, so each harness runs in spells of libFuzzer's fork mode
# (FUZZ_WORKERS processes, 2 unless set) until its processes together have used MINUTES.
# The working corpus of each harness is kept between runs in tests/fuzz/long/NAME (not
# committed), so every run goes on from the last. --merge then adds to tests/fuzz/corpus/NAME
# only the inputs that reach new code, which keeps the committed seeds a small set.
# A crash, a leak, a time-out or a failed check is kept in BUILD/findings with the log; the
# script then ends with status 1. BUILD is build-fuzz unless FUZZ_BUILD names another (a
# second run at the same time needs its own). The figures go to BUILD/long-summary.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
merge=0
if [ "${1:-}" = --merge ]; then merge=1; shift; fi
minutes=${1:-30}
shift || true
workers=${FUZZ_WORKERS:-2}
for v in "$minutes" "$workers"; do
  case $v in '' | *[!0-9]*) echo "fuzz-long: MINUTES and FUZZ_WORKERS are whole numbers: $v" >&2; exit 2 ;; esac
done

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
build=${FUZZ_BUILD:-build-fuzz}
CC=$cc CXX=$cxx cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DT5_FUZZ=ON -DT5_ASSETS=OFF -DT5_BENCH=OFF >/dev/null
ninja -C "$build" fuzzers >/dev/null

found=$build/findings
logs=$build/logs
mkdir -p "$found/slow" "$logs"

# Fork mode ends a spell with status 70 when a job timed out. On a machine busy enough to
# stall a process at the lowest priority for a minute that is the load, not a hang: each
# such input is run again alone, and only one that still takes more than 10 s is a finding.
# The others go to findings/slow/ and the spells go on.
slow_or_hung() {
  local name=$1 input
  mkdir -p "$found/slow"
  for input in "$found/$name"-timeout-*; do
    [ -e "$input" ] || continue
    if ! LSAN_OPTIONS=suppressions=tests/fuzz/lsan.supp timeout 10 "$build/fuzz/fuzz_$name" "$input" \
         >>"$logs/$name.rerun.log" 2>&1; then
      return 1
    fi
    mv "$input" "$found/slow/"
  done
}

# Spells of fork mode until the harness's processes have used the budget; the CPU time of a
# spell is what the kernel counts for the fuzzer and the workers it waited for.
run() {
  local name=$1 work=tests/fuzz/long/$1 seeds=() used=0 spell rc=0 t0 cpu
  mkdir -p "$work"
  [ -d "tests/fuzz/corpus/$name" ] && seeds=("tests/fuzz/corpus/$name")
  : >"$logs/$name.log"
  t0=$(date +%s)
  while [ "$used" -lt $((minutes * 60)) ]; do
    spell=$(( (minutes * 60 - used) / workers ))
    [ "$spell" -gt 600 ] && spell=600
    [ "$spell" -lt 30 ] && spell=30
    set +e
    LSAN_OPTIONS=suppressions=tests/fuzz/lsan.supp /usr/bin/time -f "%U %S" -o "$logs/$name.cpu" \
      nice -n 19 "$build/fuzz/fuzz_$name" -fork="$workers" -max_total_time="$spell" -timeout=60 \
      -rss_limit_mb=2048 -artifact_prefix="$found/$name-" "$work" "${seeds[@]}" >>"$logs/$name.log" 2>&1
    rc=$?
    set -e
    cpu=$(awk 'END { printf "%d", $1 + $2 }' "$logs/$name.cpu")
    used=$((used + cpu))
    [ "$rc" = 70 ] && slow_or_hung "$name" && rc=0
    [ "$rc" = 0 ] || break
  done
  echo "$rc $used $(( $(date +%s) - t0 ))" >"$logs/$name.rc"
}
echo "fuzz-long: ${names[*]} for $minutes CPU-minutes each ($workers workers), started $(date -u +%H:%M:%S)"
for n in "${names[@]}"; do run "$n" & done
wait

failed=0
summary=$build/long-summary.txt
: >"$summary"
for n in "${names[@]}"; do
  read -r rc used wall <"$logs/$n.rc"
  # Fork mode prints its running totals; the last line of each spell has that spell's count.
  runs=$(grep -oE '^#[0-9]+' "$logs/$n.log" | tr -d '#' | awk '$1 < last { total += last } { last = $1 } END { print total + last }')
  cov=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$logs/$n.log" | tail -1 || true)
  files=$(find "tests/fuzz/long/$n" -type f | wc -l)
  slow=$(find "$found/slow" -name "$n-timeout-*" 2>/dev/null | wc -l)
  if [ "$rc" = 0 ]; then verdict="no finding"; else verdict="FAILED (status $rc), see $found and $logs/$n.log"; failed=1; fi
  [ "$slow" = 0 ] || verdict="$verdict ($slow time-outs under load that ran alone in under 10 s)"
  echo "fuzz_$n: $runs runs in $((used / 60)) CPU-minutes ($((wall / 60)) minutes on the clock)," \
       "${cov:-no coverage line}, corpus $files files: $verdict" | tee -a "$summary"
  [ "$rc" = 0 ] || grep -m2 -E '^==.*ERROR|^SUMMARY' "$logs/$n.log" >&2 || true
  if [ "$merge" = 1 ] && [ "$rc" = 0 ]; then
    mkdir -p "tests/fuzz/corpus/$n"
    LSAN_OPTIONS=suppressions=tests/fuzz/lsan.supp nice -n 19 "$build/fuzz/fuzz_$n" -merge=1 "tests/fuzz/corpus/$n" "tests/fuzz/long/$n" \
      >"$logs/$n.merge.log" 2>&1
    echo "  merged: tests/fuzz/corpus/$n now $(find "tests/fuzz/corpus/$n" -type f | wc -l) files," \
         "$(du -sk "tests/fuzz/corpus/$n" | cut -f1) kB" | tee -a "$summary"
  fi
done
exit "$failed"
