#!/usr/bin/env python3
"""Checks the rules of HACKING.md that a machine can check: of the program's folders only
platform/ includes SDL, no .cpp file declares anything extern (extern "C" aside), and no include
climbs from a lower floor to a higher one except those HACKING.md lists with their reason.
Prints each breach; status 1 if any."""
import fnmatch
import re
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
FLOOR = re.compile(r"^\d+\. `(\w+)/`")
CLIMB = re.compile(r"^- `([^`]+)` -> `([^`]+)`: (\S.*)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')
EXTERN = re.compile(r'^\s*extern\b(?!\s*"C")')


def hacking():
    floors, climbs = [], []
    for line in (ROOT / "HACKING.md").read_text(encoding="utf-8").splitlines():
        if m := FLOOR.match(line):
            floors.append(m.group(1))
        elif m := CLIMB.match(line):
            climbs.append((m.group(1), m.group(2)))
    return floors, climbs


def sources():
    listed = subprocess.run(["git", "ls-files", "-co", "--exclude-standard", "*.cpp", "*.h"],
                            cwd=ROOT, capture_output=True, text=True, check=True).stdout
    return [p for p in listed.split() if (ROOT / p).is_file()]


def main():
    floors, climbs = hacking()
    if not floors:
        sys.exit("check_structure: HACKING.md lists no floors")
    level = {name: i for i, name in enumerate(floors)}
    breaches = []
    for path in sources():
        top = path.split("/", 1)[0]
        lines = (ROOT / path).read_text(encoding="utf-8", errors="replace").splitlines()
        for number, line in enumerate(lines, 1):
            where = f"{path}:{number}"
            if path.endswith(".cpp") and EXTERN.match(line):
                breaches.append(f"{where}: extern in a .cpp file; declare it in its owner's header")
            m = INCLUDE.match(line)
            if not m:
                continue
            header = m.group(1)
            if header.startswith("SDL") and top in level and top != "platform":
                breaches.append(f"{where}: {header} outside platform/")
            target = header.split("/", 1)[0]
            if top not in level or target not in level or level[target] <= level[top]:
                continue
            if not any(fnmatch.fnmatch(path, f) and fnmatch.fnmatch(header, h) for f, h in climbs):
                breaches.append(f"{where}: {header} climbs from {top}/ to {target}/; "
                                "HACKING.md lists the climbs allowed, each with its reason")
    for b in breaches:
        print(b)
    return 1 if breaches else 0


if __name__ == "__main__":
    sys.exit(main())
