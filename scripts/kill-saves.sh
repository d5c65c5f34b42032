#!/usr/bin/env bash
# Kills the real program with SIGKILL while it saves the score file, KILLS times, and checks
# after every kill that the score file is the old table or the new one, whole, byte for byte.
#
#   bash scripts/kill-saves.sh [KILLS] [BUILD_DIR]          (500 kills, build/)
#
# Each trial starts a headless run that changes the table and quits, which saves it. The save
# writes a temporary file beside the score file and renames it over; the script watches the
# folder (inotify) for that file to appear, waits a random delay drawn over the time a whole
# save takes here (measured first), and kills the process then. So the kills land all
# through the save: before the write, inside it, at the flush, around the rename and at the
# folder's sync. TEMP_GLOB names the temporary file (Shoot.Dat.* unless set).
set -euo pipefail
cd "$(dirname "$0")/.."
kills=${1:-500}
build=$(realpath "${2:-build}")
[ -x "$build/type5806" ] || { echo "kill-saves: no $build/type5806; build it first" >&2; exit 2; }
exec python3 - "$kills" "$build" "${TEMP_GLOB:-Shoot.Dat.*}" <<'EOF'
import ctypes, fnmatch, os, random, select, shutil, signal, statistics, struct, subprocess, sys, tempfile, time

kills, build, temp_glob = int(sys.argv[1]), sys.argv[2], sys.argv[3]
IN_CREATE, IN_MOVED_FROM, IN_CLOEXEC = 0x100, 0x40, 0o2000000
libc = ctypes.CDLL(None, use_errno=True)

work = tempfile.mkdtemp(prefix="t5kill")
folder = os.path.join(work, "game")
os.mkdir(folder)
for name in os.listdir(build):
    if name.endswith((".bmp", ".mid", ".wav")):
        shutil.copy(os.path.join(build, name), folder)
env = dict(os.environ, SDL_AUDIODRIVER="dummy", XDG_DATA_HOME=os.path.join(work, "data"),
           XDG_CACHE_HOME=os.path.join(work, "cache"))

script = os.path.join(work, "save.script")
with open(script, "w") as f:
    f.write("expect HiName[0] OLD\nset HiName[0] NEW\nset HiScore[0] 700\nclose\n")

def score_folder():
    # Where the program keeps its score file: beside it, or in its data folder.
    for d in (folder, os.path.join(work, "data", "type5806")):
        if os.path.exists(os.path.join(d, "Shoot.Dat")):
            return d
    sys.exit("kill-saves: the program left no Shoot.Dat")

def reset(where):
    for name in os.listdir(where):
        if fnmatch.fnmatch(name, temp_glob):
            os.remove(os.path.join(where, name))
    with open(os.path.join(where, "Shoot.Dat"), "wb") as f:
        f.write(OLD)

def start():
    return subprocess.Popen([os.path.join(build, "type5806"), "--headless", "--folder", folder, script],
                            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

def watch(where):
    fd = libc.inotify_init1(IN_CLOEXEC)
    if fd < 0 or libc.inotify_add_watch(fd, where.encode(), IN_CREATE | IN_MOVED_FROM) < 0:
        sys.exit("kill-saves: inotify: " + os.strerror(ctypes.get_errno()))
    return fd

pending = []  # events read but not yet looked at, with the time they were read

def events(fd, timeout):
    # The next event as (mask, name, when), within timeout seconds, or None.
    if not pending and select.select([fd], [], [], timeout)[0]:
        data, i, now = os.read(fd, 65536), 0, time.perf_counter()
        while i < len(data):
            _, mask, _, n = struct.unpack_from("iIII", data, i)
            pending.append((mask, data[i + 16:i + 16 + n].rstrip(b"\0").decode(errors="replace"), now))
            i += 16 + n
    return pending.pop(0) if pending else None

def wait_for(fd, mask, proc, deadline=20.0):
    end = time.monotonic() + deadline
    while time.monotonic() < end:
        e = events(fd, 0.05)
        if e and e[0] & mask and fnmatch.fnmatch(e[1], temp_glob):
            return e[2]
        if not e and proc.poll() is not None:
            return None
    return None

# First runs: where the file lives, and the old table as the program itself writes it.
p = subprocess.run([os.path.join(build, "type5806"), "--headless", "--folder", folder, "-"], env=env,
                   input=b"set HiName[0] OLD\nset HiScore[0] 500\nclose\n", capture_output=True, timeout=60)
where = score_folder()
OLD = open(os.path.join(where, "Shoot.Dat"), "rb").read()
NEW = None
fd = watch(where)
spans = []
for _ in range(20):
    reset(where)
    p = start()
    created = wait_for(fd, IN_CREATE, p)
    renamed = wait_for(fd, IN_MOVED_FROM, p)
    p.wait(timeout=60)
    data = open(os.path.join(where, "Shoot.Dat"), "rb").read()
    NEW = NEW or data
    if p.returncode != 0 or data != NEW or data == OLD or created is None or renamed is None:
        sys.exit(f"kill-saves: a save left alone did not make the new table (status {p.returncode}, "
                 f"temporary file {'seen' if created else 'never seen'} as {temp_glob}): "
                 f"{p.stderr.read().decode(errors='replace') if p.stderr else ''}")
    spans.append((renamed - created) * 1e6)
span = statistics.median(spans)
print(f"kill-saves: a whole save, from its temporary file to the rename: min {min(spans):.0f} µs, "
      f"median {span:.0f} µs, max {max(spans):.0f} µs (20 runs)")

# The kills: a delay drawn over one and a half median saves, so that some land after the
# rename; a run that ended before its kill is not counted as one.
rng = random.Random(5806)
seen = {"old": 0, "new": 0, "finished": 0}
left = 0
damaged = []
trial = 0
while trial - seen["finished"] < kills and trial < 3 * kills:
    trial += 1
    reset(where)
    p = start()
    created = wait_for(fd, IN_CREATE, p)
    if created is not None:
        at = created + rng.uniform(0, 1.5 * span) / 1e6
        while time.perf_counter() < at:
            pass
        p.send_signal(signal.SIGKILL)
    p.wait(timeout=60)
    p.stderr.close()
    data = open(os.path.join(where, "Shoot.Dat"), "rb").read()
    if p.returncode != -signal.SIGKILL:
        seen["finished"] += 1
        if data != NEW:
            damaged.append((trial, data))
    elif data == OLD:
        seen["old"] += 1
    elif data == NEW:
        seen["new"] += 1
    else:
        damaged.append((trial, data))
    left += sum(fnmatch.fnmatch(n, temp_glob) for n in os.listdir(where))
    while events(fd, 0):  # drop what is left of this trial's events
        pass

print(f"kill-saves: {trial - seen['finished']} kills: the old table whole {seen['old']}, "
      f"the new table whole {seen['new']}, damaged {len(damaged)}; {seen['finished']} more runs "
      f"ended before their kill; temporary files left behind by the kills: {left}")
for trial, data in damaged[:5]:
    print(f"  trial {trial}: {data!r}")
shutil.rmtree(work)
sys.exit(1 if damaged else 0)
EOF
