#!/usr/bin/env bash
# Formats every tracked .cpp and .h file with clang-format-14 and the committed .clang-format.
#   bash scripts/format.sh           rewrite the files in place
#   bash scripts/format.sh --check   list the files that differ from their formatted selves and
#                                    end with status 1 if any do; nothing is rewritten
# One version is pinned because each release of clang-format lays out some code differently.
# Without clang-format-14, --check says so and passes: the check cannot be run here, which is not
# a fault in the tree.
set -euo pipefail
cd "$(dirname "$0")/.."

check=false
case "${1:-}" in
  --check) check=true ;;
  "") ;;
  *) echo "usage: bash scripts/format.sh [--check]" >&2; exit 2 ;;
esac

if ! command -v clang-format-14 >/dev/null; then
  if $check; then
    echo "format.sh: clang-format-14 is not installed; the format check is skipped"
    exit 0
  fi
  echo "format.sh: clang-format-14 is not installed (bash scripts/setup.sh test)" >&2
  exit 2
fi

# Without git (or outside a checkout) the list would come out empty and the check pass unseen.
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "format.sh: the files are listed by git, which is missing or finds no checkout here" >&2
  exit 2
fi
mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')

if ! $check; then
  printf '%s\0' "${files[@]}" | xargs -0 -r -n 20 -P "$(nproc)" clang-format-14 -i --style=file
  exit 0
fi

differ=0
for f in "${files[@]}"; do
  if ! clang-format-14 --style=file "$f" | cmp -s - "$f"; then
    echo "$f"
    differ=1
  fi
done
if [ "$differ" = 1 ]; then
  echo "format.sh: the files above are not formatted; run bash scripts/format.sh" >&2
fi
exit "$differ"
