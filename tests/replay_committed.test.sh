#!/usr/bin/env bash
# Every committed replay still verifies: the rules as they stand reproduce each recorded game,
# check value by check value. Arguments: the type5806 executable, the tests/ folder.
set -euo pipefail
binary=$1
tests=$2
shopt -s nullglob
records=("$tests"/replays/*.rec)
if [ ${#records[@]} -eq 0 ]; then
  echo "replays: none under $tests/replays" >&2
  exit 1
fi
failed=0
for record in "${records[@]}"; do
  name=$(basename "$record")
  if out=$(SDL_AUDIODRIVER=dummy "$binary" --headless --replay "$record" 2>&1) && [[ $out == verified:* ]]; then
    echo "$name: $out"
  else
    echo "$name: FAILED" >&2
    echo "$out" >&2
    failed=1
  fi
done
exit $failed
