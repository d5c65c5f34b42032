#!/usr/bin/env bash
# The install as a player meets it: a DESTDIR stage of `cmake --install`, run as a user who
# cannot write it, keeps the table and the lock in that user's data folder and refuses a second
# copy; a portable copy keeps its table beside itself; the installed desktop entry, metadata and
# manual page pass their validators. Arguments: the type5806 executable, the tests/ folder.
#
# Run as root (CI is), the program runs as the system's "nobody" through setpriv, with a home
# made here; nothing is installed and no account is made.
set -euo pipefail
binary=$1
build=$(dirname "$binary")
tmp=$(mktemp -d /tmp/t5-install.XXXXXX)
first=""
cleanup() {
  if [ -n "$first" ]; then kill -KILL "$first" 2>/dev/null; wait "$first" 2>/dev/null; fi
  rm -rf "$tmp"
}
trap cleanup EXIT
chmod 755 "$tmp"
fail() { echo "install: $*" >&2; exit 1; }

user=()
owner=$(id -u):$(id -g)
if [ "$(id -u)" -eq 0 ]; then
  user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  owner=65534:65534
fi
# as_player HOME [VAR=VALUE ...] -- PROGRAM ARGS: the program as that user, in a clean
# environment. It replaces the shell it runs in, so that a copy started with & is its own $!.
as_player() {
  local home=$1; shift
  local vars=()
  while [ "$1" != "--" ]; do vars+=("$1"); shift; done
  shift
  exec "${user[@]}" env -i PATH=/usr/bin:/bin HOME="$home" SDL_AUDIODRIVER=dummy \
    ${ASAN_OPTIONS:+ASAN_OPTIONS=$ASAN_OPTIONS} ${UBSAN_OPTIONS:+UBSAN_OPTIONS=$UBSAN_OPTIONS} \
    "${vars[@]}" "$@"
}
new_home() {
  mkdir -p "$tmp/$1"
  chown "$owner" "$tmp/$1"
  echo "$tmp/$1"
}

DESTDIR="$tmp/stage" cmake --install "$build" >/dev/null
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
root="$tmp/stage$prefix"
program="$root/bin/type5806"
[ -x "$program" ] || fail "no program at $program"
for f in my.bmp zako.bmp boss.bmp op.mid bgm.mid boss.mid Bak1.wav; do
  [ -f "$root/share/type5806/$f" ] || fail "no $f under $root/share/type5806"
done
# The music the build rendered ahead, beside the pieces and readable by anyone.
ahead=0
for f in "$build"/music-*.opus; do
  [ -f "$f" ] || continue
  staged="$root/share/type5806/$(basename "$f")"
  cmp -s "$f" "$staged" || fail "$(basename "$f") is not installed beside the pieces"
  [ "$(stat -c %a "$staged")" = 644 ] || fail "$(basename "$f") is installed with mode $(stat -c %a "$staged")"
  ahead=$((ahead + 1))
done
echo "installed: $ahead pieces rendered ahead beside the music"
printf 'close\n' >"$tmp/close"
printf 'wait 999999999999\n' >"$tmp/forever"
chmod 644 "$tmp/close" "$tmp/forever"
# The default table as the quit writes it back.
default=$(printf '***,10000,10\r\n***,9000,10\r\n***,8000,10\r\n***,7000,10\r\n***,6000,10\r\n 10 \r\n' | od -c)

# The staged program runs from where it stands, its table in the player's XDG_DATA_HOME.
home=$(new_home player)
(as_player "$home" XDG_DATA_HOME="$home/data" -- "$program" --headless "$tmp/close") ||
  fail "the staged program did not run and quit (status $?)"
[ -f "$home/data/type5806/.type5806.lock" ] || fail "no lock in \$XDG_DATA_HOME/type5806"
[ "$(od -c <"$home/data/type5806/Shoot.Dat")" = "$default" ] || fail "no default table in \$XDG_DATA_HOME/type5806"
[ -z "$(find "$tmp/stage" -name 'Shoot.Dat*' -o -name '.type5806.lock')" ] || fail "the program wrote into its install"
echo "installed: table and lock in \$XDG_DATA_HOME/type5806"

# A second installed copy is refused while the first holds the table.
# The first copy holds the lock before it reads the table, which it then writes afresh: once
# the table is back, the lock is held. Removed before the start, so that it cannot be written
# before the removal.
rm "$home/data/type5806/Shoot.Dat"
(as_player "$home" XDG_DATA_HOME="$home/data" -- "$program" --headless "$tmp/forever") &
first=$!
for _ in $(seq 600); do
  [ -f "$home/data/type5806/Shoot.Dat" ] && break
  kill -0 "$first" 2>/dev/null || fail "the first copy ended"
  sleep 0.05
done
[ -f "$home/data/type5806/Shoot.Dat" ] || fail "the first copy never started"
status=0
err=$(as_player "$home" XDG_DATA_HOME="$home/data" -- "$program" --headless "$tmp/close" 2>&1) || status=$?
[ "$status" -eq 4 ] || fail "a second copy ran (status $status): $err"
[[ $err == *"another copy is already running in $home/data/type5806"* ]] || fail "the refusal said: $err"
[ -f "$root/share/locale/en/LC_MESSAGES/type5806.mo" ] || fail "no English catalogue under share/locale"
err=$(as_player "$home" XDG_DATA_HOME="$home/data" LANG=en_US.UTF-8 -- "$program" --headless "$tmp/close" 2>&1) || true
[[ $err == "Shooting: Another copy of the game is already running."* ]] || fail "the refusal in English said: $err"
kill -KILL "$first"; wait "$first" 2>/dev/null || true; first=""
echo "installed: a second copy is refused"

# Without XDG_DATA_HOME the table goes to ~/.local/share/type5806, made on the first run.
home=$(new_home plain)
(as_player "$home" -- "$program" --headless "$tmp/close") || fail "no run with the default data folder"
[ -f "$home/.local/share/type5806/Shoot.Dat" ] || fail "no table in ~/.local/share/type5806"
[ "$(stat -c %a "$home/.local/share/type5806")" = 700 ] || fail "the data folder is not private"
echo "installed: table in ~/.local/share/type5806 by default"

# A data folder that cannot hold the lock ends the start with one clear line.
home=$(new_home locked)
mkdir -p "$tmp/shut/type5806"
chmod 555 "$tmp/shut/type5806"
for xdg in "$tmp/shut" "$tmp/close/below"; do
  status=0
  err=$(as_player "$home" XDG_DATA_HOME="$xdg" -- "$program" --headless "$tmp/close" 2>&1) || status=$?
  [ "$status" -eq 11 ] || fail "started without its lock in $xdg (status $status): $err"
  [ "$(printf '%s\n' "$err" | wc -l)" -eq 1 ] || fail "not one line: $err"
  [[ $err == "type5806: cannot make the "*"$xdg"* ]] || fail "unclear: $err"
  echo "installed: refused without a lock: $err"
done

# A portable copy the player may write keeps its table beside itself, as the build tree does;
# one the player cannot write sends it to the data folder.
for kind in writable read-only; do
  copy="$tmp/portable-$kind"
  mkdir "$copy"
  cp "$program" "$root"/share/type5806/* "$copy/"
  chown -R "$owner" "$copy"
  if [ "$kind" = writable ]; then chmod 755 "$copy"; else chmod 555 "$copy"; fi
  home=$(new_home "home-$kind")
  (as_player "$home" XDG_DATA_HOME="$home/data" -- "$copy/type5806" --headless "$tmp/close") ||
    fail "the $kind portable copy did not run"
  if [ "$kind" = writable ]; then
    [ -f "$copy/Shoot.Dat" ] && [ ! -e "$home/data" ] || fail "the $kind portable copy keeps no table beside itself"
  else
    [ -f "$home/data/type5806/Shoot.Dat" ] && [ ! -e "$copy/Shoot.Dat" ] || fail "the $kind copy's table is not in the data folder"
  fi
  echo "portable ($kind): table where it belongs"
done

# The desktop's files as installed: the entry, the metadata and the manual page pass their
# tools, and each icon is a PNG of its size.
share="$root/share"
entry=$(ls "$share"/applications/*.desktop)
desktop-file-validate "$entry" || fail "desktop-file-validate: $entry"
metainfo=$(ls "$share"/metainfo/*.metainfo.xml)
[ "$(basename "$entry" .desktop)" = "$(basename "$metainfo" .metainfo.xml)" ] || fail "the entry and the metadata are named apart"
appstreamcli validate --no-net --pedantic "$metainfo" || fail "appstreamcli: $metainfo"
page="$share/man/man6/type5806.6.gz"
warnings=$(man --warnings -l "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "the manual page has faults: $warnings"
text=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
for heading in NAME SYNOPSIS OPTIONS KEYS FILES ENVIRONMENT "EXIT STATUS"; do
  grep -q "^$heading" <<<"$text" || fail "the manual page has no $heading"
done
grep -q -- "--version" <<<"$text" || fail "the manual page does not show --version"
for size in 16 32 48 64 128 256; do
  got=$(identify -format '%m %wx%h' "$share/icons/hicolor/${size}x${size}/apps/type5806.png")
  [ "$got" = "PNG ${size}x${size}" ] || fail "the ${size} px icon is $got"
done
echo "desktop files: entry, metadata, manual page and icons pass"
