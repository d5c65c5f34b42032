#!/usr/bin/env bash
# Installs the Debian packages that are missing; quiet and quick when everything is there.
# Usage: setup.sh [play|test]
#   play  what building and playing the game need
#   test  that, and what the tests need (the default)
set -euo pipefail

# Building and playing. One package a line, with what needs it.
play_packages=(
  cmake ninja-build g++ pkg-config  # the build
  libsdl2-dev                       # the window, keys, timers and sound output
  libsdl2-ttf-dev                   # text
  libfontconfig-dev                 # finding the display font
  libsdl2-mixer-dev                 # the explosion's sound and the mixer
  libfluidsynth-dev                 # the music's synthesizer
  libopus-dev libopusenc-dev libopusfile-dev  # the music cache, compressed (Ogg Opus)
  timgm6mb-soundfont                # the synthesizer's instruments
  fonts-ipafont-gothic              # the display font (Japanese)
  libpng-dev                        # F12's screenshots
  gettext                           # the message catalogues (msgfmt; xgettext and msgcmp check them)
  libx11-dev libxext-dev libxrender-dev  # the window's picture: X11 shared memory, scaled by the server
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev  # --export's video
)
# The tests, on top of the above.
test_packages=(
  libgtest-dev                      # the unit tests
  libbenchmark-dev                  # the benchmarks (the build leaves them out without it)
  clang-14 libclang-rt-14-dev       # the fuzz harnesses (libFuzzer)
  clang-format-14                   # the layout check (scripts/format.sh --check)
  xvfb                              # the window tests' X server
  xdotool x11-utils                 # their keys and mouse, and their windows' names and places
  imagemagick                       # their screenshots
  python3                           # the window suite's driver
  openbox                           # a real window manager for the window's own cases
  fluxbox                           # a manager that maps its frame after the window (the boxes' focus)
  i3-wm                             # a tiling manager that leaves fullscreen when another window opens
  pulseaudio pulseaudio-utils       # the sound cases' server with a null sink, pactl and parec
  pipewire pipewire-pulse wireplumber dbus  # the same cases through PipeWire's server
  dpkg-dev file lintian             # the .deb's build (shlibdeps) and its check
  desktop-file-utils appstream      # checking the installed desktop entry and metadata
  man-db                            # rendering the manual page
  git                               # the structure and layout checks list the tracked files
  ffmpeg                            # ffprobe and ffmpeg read the exported videos back
)

case "${1:-test}" in
  play) packages=("${play_packages[@]}") ;;
  test) packages=("${play_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: setup.sh [play|test]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null; then
  sudo=(sudo)
else
  echo "setup: these Debian packages are missing: ${missing[*]}" >&2
  echo "setup: without root or sudo they cannot be installed from here; as root, run:" >&2
  echo "  apt-get install --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
echo "installing: ${missing[*]}" >&2
# Others may be installing at the same time: wait for dpkg's lock rather than fail. The lock of
# the package lists has no such wait, so the update is tried again for as long.
apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -qq -o DPkg::Lock::Timeout=600)
for try in $(seq 120); do
  err=$("${apt[@]}" update 2>&1 >/dev/null) && break
  if [ "$try" -eq 120 ] || ! grep -q "Could not get lock" <<<"$err"; then
    echo "$err" >&2
    exit 1
  fi
  sleep 5
done
"${apt[@]}" install -y --no-install-recommends "${missing[@]}" >/dev/null
