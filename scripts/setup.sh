#!/usr/bin/env bash
# Installs the Debian packages the build, the game and the tests need; quiet and quick when
# everything is already there.
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config
  libsdl2-dev libsdl2-ttf-dev libsdl2-mixer-dev libfontconfig-dev libfluidsynth-dev
  fonts-ipafont-gothic timgm6mb-soundfont
  libgtest-dev libbenchmark-dev clang-14 libclang-rt-14-dev
  xvfb xdotool x11-utils imagemagick sox python3
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "installing: ${missing[*]}" >&2
# Others may be installing at the same time: wait for dpkg's lock rather than fail. The lock of
# the package lists has no such wait, so the update is tried again for as long.
apt=(env DEBIAN_FRONTEND=noninteractive apt-get -qq -o DPkg::Lock::Timeout=600)
for try in $(seq 120); do
  err=$($sudo "${apt[@]}" update 2>&1 >/dev/null) && break
  if [ "$try" -eq 120 ] || ! grep -q "Could not get lock" <<<"$err"; then
    echo "$err" >&2
    exit 1
  fi
  sleep 5
done
$sudo "${apt[@]}" install -y --no-install-recommends "${missing[@]}" >/dev/null
