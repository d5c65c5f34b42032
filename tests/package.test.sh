#!/usr/bin/env bash
# The .deb as a packager makes it: a build for /usr (the program in /usr/games) with Debian's
# hardening flags, `cpack -G DEB`, its files, its dependencies (the libraries shlibdeps finds,
# the font and the sound font found at run time), lintian, and the packaged game started
# through its desktop entry under Xvfb. Arguments: the type5806 executable, the tests/ folder.
set -euo pipefail
binary=$1
tests=$2
build=$(cd "$(dirname "$binary")" && pwd)
# One package build per pipeline: the build without sanitizers makes it.
if grep -q '^T5_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
  echo "package: left to the build without sanitizers"
  exit 0
fi
fail() { echo "package: $*" >&2; exit 1; }
work=$(mktemp -d /tmp/t5-package.XXXXXX)
trap 'rm -rf "$work"' EXIT
dir=$build/package-build
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
if ! {
  CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    cmake -S "$tests/.." -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
      -DCMAKE_INSTALL_BINDIR=games -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON -DBUILD_TESTING=OFF \
      -DT5_WERROR=ON -DT5_BENCH=OFF &&
    ninja -C "$dir" type5806 assets music_ahead dist &&
    rm -f "$dir"/type5806_*.deb &&
    (cd "$dir" && cpack -G DEB)
} >"$work/build.log" 2>&1; then
  cat "$work/build.log" >&2
  fail "the package did not build"
fi
deb=$(ls "$dir"/type5806_*.deb)
echo "package: $(basename "$deb")"

dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/files"
expected=(/usr/games/type5806 /usr/share/man/man6/type5806.6.gz /usr/share/doc/type5806/changelog.gz
          /usr/share/doc/type5806/copyright /usr/share/locale/en/LC_MESSAGES/type5806.mo
          /usr/share/locale/ja/LC_MESSAGES/type5806.mo)
for f in my.bmp zako.bmp boss.bmp op.mid bgm.mid boss.mid Bak1.wav icon.bmp; do
  expected+=("/usr/share/type5806/$f")
done
for size in 16 32 48 64 128 256; do
  expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/type5806.png")
done
for f in "${expected[@]}"; do
  grep -qx "$f" "$work/files" || fail "the package has no $f"
done
grep -qx '/usr/share/applications/.*\.desktop' "$work/files" || fail "the package has no desktop entry"
# The music rendered ahead with the sound font the build found, one entry a piece.
ahead=$(grep -cx '/usr/share/type5806/music-[0-9a-f]*\.opus' "$work/files" || true)
[ "$ahead" -eq 3 ] || fail "the package holds $ahead pieces rendered ahead, not 3"
grep -qx '/usr/share/metainfo/.*\.metainfo\.xml' "$work/files" || fail "the package has no AppStream metadata"

depends=$(dpkg-deb -f "$deb" Depends)
for d in "fonts-ipafont-gothic | fonts-japanese-gothic" "timgm6mb-soundfont | sf2-soundfont-gm" \
         libsdl2-2.0-0 libsdl2-ttf-2.0-0 libsdl2-mixer-2.0-0 libfluidsynth3 libopusenc0 libopusfile0 libfontconfig1 libstdc++6; do
  [[ $depends == *"$d"* ]] || fail "the package does not depend on $d: $depends"
done
# Built with video, --export needs FFmpeg's libraries.
if ldd "$binary" | grep -q libavcodec; then
  for d in libavformat59 libavcodec59 libswresample4 libavutil57; do
    [[ $depends == *"$d"* ]] || fail "the package does not depend on $d: $depends"
  done
fi
echo "package: depends on $depends"

# The copyright file in Debian's machine-readable form (lintian reads it only as text): a header
# naming the format, then Files paragraphs, each with its copyright and a licence whose text
# is in the paragraph or in a License paragraph of its own.
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/type5806/copyright >"$work/copyright"
python3 - "$work/copyright" <<'PY' || fail "the copyright file is not in the machine-readable form"
import re, sys
paragraphs = [p for p in re.split(r"\n\s*\n", open(sys.argv[1], encoding="utf-8").read()) if p.strip()]
def fields(p):
    out, name = {}, None
    for line in p.splitlines():
        if line[:1] in (" ", "\t") and name:
            out[name] += "\n" + line
        elif ":" in line and re.match(r"^[A-Za-z][A-Za-z-]*:", line):
            name, value = line.split(":", 1)
            out[name] = value.strip()
        else:
            sys.exit("not a field: %r" % line)
    return out
head, rest = fields(paragraphs[0]), [fields(p) for p in paragraphs[1:]]
problems = []
if head.get("Format") != "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/":
    problems.append("the header names no format: %r" % head.get("Format"))
texts = {f["License"].split("\n")[0] for f in rest if "Files" not in f and "License" in f}
files = [f for f in rest if "Files" in f]
if not files or files[0]["Files"] != "*":
    problems.append("the first Files paragraph is not Files: *")
for f in files:
    for need in ("Copyright", "License"):
        if not f.get(need, "").strip():
            problems.append("Files: %s has no %s" % (f["Files"], need))
    name = f.get("License", "").split("\n")[0]
    if name and "\n" not in f["License"]:
        for one in re.split(r"\s+(?:and|or)\s+", name):
            if one not in texts:
                problems.append("Files: %s: no text for the licence %r" % (f["Files"], one))
for p in problems:
    print("copyright: " + p, file=sys.stderr)
sys.exit(1 if problems else 0)
PY

# Every error and warning lintian gives fails the test.
lintian --tag-display-limit 0 "$deb" 2>/dev/null | tee "$work/lintian" || true
if grep -E '^[EW]: ' "$work/lintian" >&2; then
  fail "lintian finds the faults above"
fi

# The packaged game, started through its desktop entry, shows its title.
dpkg-deb -x "$deb" "$work/root"
T5_INSTALLED_ROOT="$work/root" bash "$tests/e2e.test.sh" "$binary" "$tests" desktop-entry
