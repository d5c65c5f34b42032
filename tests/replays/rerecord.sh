#!/usr/bin/env bash
# Records the committed replays again, after a rule was changed on purpose.
#
#   bash tests/replays/rerecord.sh BUILD_DIR [--search] [NAME...]
#
# NAME is stage1, ring, lost or menus (all four by default). Each replay is recorded from its
# key script NAME.script, in a fresh program folder, by the headless run with --record; the
# expectations inside the script must still hold, and the new record must verify. With
# --search (or when the key script is missing, or no longer reaches its goal) play.py first
# plays the game again to find new key presses. Review the diff of the .rec files before
# committing them: every line that changed is a game that now goes differently.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:?usage: rerecord.sh BUILD_DIR [--search] [NAME...]}")
shift
search=0
names=()
for a in "$@"; do
  if [ "$a" = --search ]; then search=1; else names+=("$a"); fi
done
[ ${#names[@]} -gt 0 ] || names=(stage1 ring lost menus)
binary=$build/type5806
export SDL_AUDIODRIVER=dummy

record() {
  local name=$1 folder
  folder=$(mktemp -d /tmp/t5rerecord.XXXXXX)
  for f in my.bmp zako.bmp boss.bmp op.mid bgm.mid boss.mid Bak1.wav; do cp "$build/$f" "$folder/"; done
  local status=0
  "$binary" --headless --folder "$folder" --record "$here/$name.rec.new" "$here/$name.script" || status=$?
  rm -rf "$folder"
  return $status
}

for name in "${names[@]}"; do
  if [ $search = 1 ] || [ ! -f "$here/$name.script" ] || ! record "$name"; then
    echo "$name: playing the game to find the key presses"
    python3 "$here/play.py" "$binary" "$name" "$here/$name.script"
    record "$name"
  fi
  mv "$here/$name.rec.new" "$here/$name.rec"
  echo "$name: $("$binary" --headless --replay "$here/$name.rec")"
done
