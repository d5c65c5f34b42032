#!/usr/bin/env python3
"""Extracts the translatable texts of the program into po/type5806.pot with xgettext: the
arguments of Tr, N_ and TrFill in the program's folders, each located by its file alone (so
that moving a line changes nothing). Without arguments writes the file and merges its new texts
into po/*.po (msgmerge, untranslated until someone writes them there); with --check writes
nothing and ends with status 1 when the committed file differs from the sources' or when
po/en.po lacks an English text for one of its texts (msgcmp)."""
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
POT = ROOT / "po" / "type5806.pot"
FOLDERS = ("platform", "sound", "game", "storage", "screens", "app", "replay", "extras")


def extract():
    files = sorted(str(p.relative_to(ROOT)) for folder in FOLDERS
                   for p in (ROOT / folder).rglob("*") if p.suffix in (".cpp", ".h"))
    out = subprocess.run(
        ["xgettext", "--language=C++", "--from-code=UTF-8", "-k", "--keyword=Tr", "--keyword=N_",
         "--keyword=TrFill:1", "--add-comments=TRANSLATORS:", "--add-location=file",
         "--package-name=type5806", "--foreign-user", "--output=-", *files],
        cwd=ROOT, capture_output=True, text=True, check=True).stdout
    # The creation date would make every run differ.
    return "".join(l for l in out.splitlines(keepends=True) if "POT-Creation-Date" not in l)


def main():
    text = extract()
    if sys.argv[1:] == ["--check"]:
        if not POT.exists() or POT.read_text(encoding="utf-8") != text:
            print("po/type5806.pot differs from the sources' texts: run python3 scripts/pot.py")
            return 1
        # Every text needs its English; msgcmp names each one missing.
        return subprocess.run(["msgcmp", str(ROOT / "po" / "en.po"), str(POT)]).returncode
    POT.write_text(text, encoding="utf-8")
    for po in sorted(POT.parent.glob("*.po")):
        # Its notes on the "\r" of the boxes' line ends are noise: the texts keep them as written.
        r = subprocess.run(["msgmerge", "--quiet", "--update", "--backup=none", "--no-fuzzy-matching",
                            "--add-location=file", str(po), str(POT)], capture_output=True, text=True)
        if r.returncode != 0:
            print(r.stderr, end="")
            return r.returncode
    return 0


if __name__ == "__main__":
    sys.exit(main())
