#!/usr/bin/env python3
"""Checks the rules of HACKING.md that a machine can check: of the program's folders only
platform/ includes SDL, no .cpp file declares anything extern (extern "C" aside), no include
climbs from a lower floor to a higher one except those HACKING.md lists with their reason, a
subsystem folder (platform/*/, sound/engine/) is entered from outside only through its door,
and no include circle runs between the program's files.

Circles are found between units, not single files: a header and every .cpp file of the program
that includes it and defines a function it declares are one unit (so screens/screens.h stands
with title.cpp, table.cpp and result.cpp, which define its verbs). A unit depends on another
when one of its files includes one of the other's headers; a header that no .cpp file
implements (types, tables, inline code) is no unit, and including it counts as including what
it includes. File by file, a .cpp file's include of
its own header would be a circle of one unit, and a header whose verbs are defined in a .cpp
of another name would hide the dependency that the .cpp brings; by units, each circle printed
is one that a reader has to break by moving code. Every strongly connected set of units is
printed with the includes that close it. Prints each breach; status 1 if any."""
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
# A declaration or definition at the file's top level: the name before its first parenthesis.
TOP_FUNCTION = re.compile(r"^(?!static\b|using\b|typedef\b|return\b)[A-Za-z_\[][^(;={}]*?\b(\w+)\s*\(")

ANONYMOUS = re.compile(r"^namespace\s*\{")

# Circles waiting for their owner's fix, each named by the units it runs through; one still
# reported here is passed over, one gone from the code is a breach until it leaves this list.
KNOWN_CIRCLES = []
README_LINES = 350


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


def top_functions(text):
    """The names of the functions declared or defined at the top level, outside anonymous
    namespaces, each with whether a body follows."""
    found, lines, hidden = [], text.splitlines(), False
    for i, line in enumerate(lines):
        if ANONYMOUS.match(line):
            hidden = True
        elif hidden and line.startswith("}"):
            hidden = False
        elif not hidden and (m := TOP_FUNCTION.match(line)):
            rest = "".join(lines[i:i + 6])
            brace, semi = rest.find("{"), rest.find(";")
            found.append((m.group(1), brace >= 0 and (semi < 0 or brace < semi)))
    return found


def declared(text):
    return {name for name, body in top_functions(text) if not body}


def defined(text):
    return {name for name, body in top_functions(text) if body}


def units(program, texts, includes):
    """Each program file's unit: a header and the .cpp files that define what it declares."""
    parent = {path: path for path in program}

    def find(p):
        while parent[p] != p:
            parent[p] = parent[parent[p]]
            p = parent[p]
        return p

    headers = {p: declared(texts[p]) for p in program if p.endswith(".h")}
    for path in program:
        if not path.endswith(".cpp"):
            continue
        own = path[:-4] + ".h"
        if own in parent:
            parent[find(path)] = find(own)
        names = defined(texts[path])
        for header, _ in includes[path]:
            if header in headers and headers[header] & names:
                parent[find(path)] = find(header)
    unit = {p: find(p) for p in program}
    # A header that no .cpp file implements (types, tables, inline code) carries no code of its
    # own: it is no unit, and including it is including what it includes.
    sizes = {}
    for u in unit.values():
        sizes[u] = sizes.get(u, 0) + 1
    return {p: u for p, u in unit.items() if not (p.endswith(".h") and sizes[u] == 1)}


def strongly_connected(graph):
    index, low, stack, on, out = {}, {}, [], set(), []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on.add(v)
        for w in sorted(graph.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on.discard(w)
                group.append(w)
                if w == v:
                    break
            out.append(sorted(group))

    for v in sorted(graph):
        if v not in index:
            visit(v)
    return out


def unit_name(members):
    return " + ".join(sorted({m.rsplit(".", 1)[0] for m in members}))


def circles(program, texts, includes):
    unit = units(program, texts, includes)
    members = {}
    for path, u in unit.items():
        members.setdefault(u, []).append(path)
    graph, why = {}, {}
    for path in program:
        if path not in unit:
            continue
        a = unit[path]
        for header, number in includes[path]:
            # Through headers of no unit to the units they lead to.
            todo, seen, via = [header], set(), header
            while todo:
                h = todo.pop()
                if h in seen or h not in includes:
                    continue
                seen.add(h)
                if h not in unit:
                    todo.extend(inc for inc, _ in includes[h])
                    continue
                b = unit[h]
                if b == a:
                    continue
                graph.setdefault(a, set()).add(b)
                through = "" if h == via else f" (through it, {h})"
                why.setdefault((a, b), f"{path}:{number} includes {via}{through}")
    found = []
    for group in strongly_connected(graph):
        if len(group) < 2:
            continue
        inside = set(group)
        names = sorted(unit_name(members[u]) for u in group)
        links = sorted(why[(a, b)] for a in group for b in graph.get(a, ()) if b in inside)
        found.append((names, links))
    return found


# A subsystem folder is entered through its door, one header named after it (video/video.h) or
# given here; the headers beside it are its internals, for its own folder, the other folders of
# its layer (a neighbour in platform/ may reach in), the tests and the benchmarks.
DOORS = {"platform/dialogs": "dialog.h", "sound/engine": "music.h"}
LAYERS = ("platform", "sound/engine")


def DoorBreach(path, header):
    """Why an include of the program enters a folder past its door, or ""."""
    folder, name = header.rsplit("/", 1) if "/" in header else ("", header)
    layer = next((l for l in LAYERS if folder.startswith(l + "/") or folder == l), None)
    if layer is None or folder == "platform" or path.startswith(folder + "/"):
        return ""
    if layer == "platform" and path.startswith("platform/"):
        return ""
    door = DOORS.get(folder, folder.rsplit("/", 1)[-1] + ".h")
    if name == door:
        return ""
    return f"{header} is inside {folder}/, whose door is {door}"


def main():
    floors, climbs = hacking()
    if not floors:
        sys.exit("check_structure: HACKING.md lists no floors")
    level = {name: i for i, name in enumerate(floors)}
    breaches = []
    program, texts, includes = [], {}, {}
    for path in sources():
        top = path.split("/", 1)[0]
        text = (ROOT / path).read_text(encoding="utf-8", errors="replace")
        lines = text.splitlines()
        if top in level:
            program.append(path)
            texts[path] = text
            includes[path] = []
        for number, line in enumerate(lines, 1):
            where = f"{path}:{number}"
            if path.endswith(".cpp") and EXTERN.match(line):
                breaches.append(f"{where}: extern in a .cpp file; declare it in its owner's header")
            m = INCLUDE.match(line)
            if not m:
                continue
            header = m.group(1)
            if top in level:
                includes[path].append((header, number))
            if header.startswith("SDL") and top in level and top != "platform":
                breaches.append(f"{where}: {header} outside platform/")
            if top in level and (why := DoorBreach(path, header)):
                breaches.append(f"{where}: {why}")
            target = header.split("/", 1)[0]
            if top not in level or target not in level or level[target] <= level[top]:
                continue
            if not any(fnmatch.fnmatch(path, f) and fnmatch.fnmatch(header, h) for f, h in climbs):
                breaches.append(f"{where}: {header} climbs from {top}/ to {target}/; "
                                "HACKING.md lists the climbs allowed, each with its reason")
    known = {tuple(sorted(c)) for c in KNOWN_CIRCLES}
    seen = set()
    for names, links in circles(program, texts, includes):
        seen.add(tuple(names))
        if tuple(names) in known:
            continue
        breaches.append("include circle through " + ", ".join(names) + ": " + "; ".join(links))
    for gone in sorted(known - seen):
        breaches.append("KNOWN_CIRCLES lists " + ", ".join(gone) + ", which is no longer a "
                        "circle: take it off the list")
    # The README is the player's and packager's guide; the details live in HACKING.md, the
    # manual page and bench/README.md.
    readme = len((ROOT / "README.md").read_text(encoding="utf-8").splitlines())
    if readme > README_LINES:
        breaches.append(f"README.md: {readme} lines, more than {README_LINES}: say it shorter, "
                        "or move the detail to HACKING.md or the manual page")
    for b in breaches:
        print(b)
    return 1 if breaches else 0


if __name__ == "__main__":
    sys.exit(main())
