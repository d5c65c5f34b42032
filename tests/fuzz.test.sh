#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang in a build folder of their own and runs each on
# its seed corpus for FUZZ_SECONDS (60 by default), all at once, so that the test takes the
# build and one such spell whatever the number of cores.
# Arguments: the type5806 executable, the tests/ folder. New inputs the fuzzers find stay
# in a temporary folder; a crash, a leak or a failed check fails the test and is kept beside
# the build with the fuzzer's log.
set -euo pipefail
binary=$1
tests=$2
build=$(cd "$(dirname "$binary")" && pwd)
# The harnesses carry their own sanitizers, so one run per pipeline is enough: the build
# without sanitizers runs them.
if grep -q '^T5_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
  echo "fuzz: left to the build without sanitizers"
  exit 0
fi
cc=$(command -v clang || command -v clang-14 || true)
cxx=$(command -v clang++ || command -v clang++-14 || true)
if [ -z "$cc" ] || [ -z "$cxx" ]; then
  echo "fuzz: clang is missing (the packages clang-14 and libclang-rt-14-dev)" >&2
  exit 1
fi
seconds=${FUZZ_SECONDS:-60}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dir=$build/fuzz-build
if ! { CC=$cc CXX=$cxx cmake -S "$tests/.." -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
         -DT5_FUZZ=ON -DT5_ASSETS=OFF -DT5_BENCH=OFF && ninja -C "$dir" fuzzers; } >"$work/build.log" 2>&1; then
  cat "$work/build.log" >&2
  exit 1
fi

found=$build/fuzz-findings
rm -rf "$found"
mkdir -p "$found"
run() {
  local name=$1 seeds=()
  mkdir "$work/$name"
  [ -d "$tests/fuzz/corpus/$name" ] && seeds=("$tests/fuzz/corpus/$name")
  set +e
  # One input may take a minute before it counts as a hang: on a machine whose every core is
  # busy, inputs that run in 0.2 s alone were seen to stall for 13 s.
  LSAN_OPTIONS=suppressions=$tests/fuzz/lsan.supp "$dir/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 \
    -artifact_prefix="$found/$name-" "$work/$name" "${seeds[@]}" >"$work/$name.log" 2>&1
  echo $? >"$work/$name.rc"
}
names=()
for src in "$tests"/fuzz/fuzz_*.cpp; do
  name=$(basename "$src" .cpp)
  names+=("${name#fuzz_}")
done
for name in "${names[@]}"; do
  run "$name" &
done
wait

failed=0
for name in "${names[@]}"; do
  rc=$(cat "$work/$name.rc")
  runs=$(grep -o 'Done [0-9]* runs' "$work/$name.log" | tail -1 || true)
  if [ "$rc" != 0 ]; then
    cp "$work/$name.log" "$found/$name.log"
    echo "fuzz_$name: FAILED (status $rc), log and input in $found" >&2
    grep -m1 -E 'ERROR|SUMMARY' "$work/$name.log" >&2 || true
    failed=1
  else
    echo "fuzz_$name: ${runs:-no summary} in ${seconds}s, no finding"
  fi
done
exit "$failed"
