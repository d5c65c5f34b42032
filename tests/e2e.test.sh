#!/usr/bin/env bash
# The end-to-end window suite: the real program under Xvfb, played with real key events.
# Arguments: the type5806 executable, the tests/ folder. Extra arguments pick cases by name.
set -euo pipefail
binary=$1
tests=$2
shift 2
missing=()
for tool in Xvfb xdotool xwininfo xprop import convert python3; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "e2e: missing ${missing[*]} (scripts/setup.sh installs them)" >&2
  exit 1
fi
# -B: no byte-code files in the source tree.
exec python3 -B "$tests/e2e/run.py" "$binary" "$@"
