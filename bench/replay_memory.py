"""A replay's peak memory against the length of its record.

    python3 bench/replay_memory.py [--keep DIR] BUILD/type5806 [RUNS] [OTHER/type5806...]

Makes three records with the first program: tests/replays/stage1.script's key presses played
once, 10 times and 100 times over (its expectations left out, since later games go otherwise),
each by the headless run with --record in a fresh folder. Then each program replays each record
RUNS times (3 unless given), taking turns, and prints the peak resident memory (the kernel's
ru_maxrss of the finished child) as min / median / max, with the record's size and ticks and
the load average before and after. With --keep the records are made in DIR and left there.
"""
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "tests", "replays", "stage1.script")
ASSETS = ("my.bmp", "zako.bmp", "boss.bmp", "op.mid", "bgm.mid", "boss.mid", "Bak1.wav")
ENV = dict(os.environ, SDL_AUDIODRIVER="dummy")
ENV.pop("DISPLAY", None)


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def lengthened(times):
    lines = [l for l in open(SCRIPT).read().splitlines() if l.strip() and not l.startswith("#")]
    body = [l for l in lines[1:] if not l.startswith("expect") and l.strip() != "close"]
    return lines[0] + "\n" + "\n".join(body * times) + "\nclose\n"


def make_record(binary, times, work):
    folder = tempfile.mkdtemp(dir=work)
    for a in ASSETS:
        shutil.copy(os.path.join(os.path.dirname(os.path.abspath(binary)), a), folder)
    script, record = os.path.join(work, "x%d.script" % times), os.path.join(work, "x%d.rec" % times)
    with open(script, "w") as f:
        f.write(lengthened(times))
    subprocess.run([binary, "--headless", "--folder", folder, "--record", record, script], env=ENV, check=True,
                   stdout=subprocess.DEVNULL)
    shutil.rmtree(folder, ignore_errors=True)
    return record


def peak_rss(binary, record):
    p = subprocess.Popen([binary, "--headless", "--replay", record], stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, env=ENV)
    out = p.stdout.read().decode()
    err = p.stderr.read().decode()
    _, status, usage = os.wait4(p.pid, 0)
    m = re.search(r"verified: (\d+) ticks", out)
    if status != 0 or not m:
        sys.exit("%s did not verify %s: %s" % (binary, record, (out + err).strip()))
    return usage.ru_maxrss / 1024, int(m.group(1))


def main(argv):
    keep = None
    if argv[1:2] == ["--keep"] and len(argv) > 2:
        keep = argv[2]
        argv = argv[:1] + argv[3:]
    if len(argv) < 2:
        sys.exit(__doc__)
    binaries = [argv[1]] + argv[3:]
    runs = int(argv[2]) if len(argv) > 2 else 3
    work = keep or tempfile.mkdtemp(prefix="t5replaymem-")
    os.makedirs(work, exist_ok=True)
    try:
        records = [make_record(argv[1], times, work) for times in (1, 10, 100)]
        began = load()
        rss = {(b, r): [] for b in binaries for r in records}
        ticks = {}
        for _ in range(runs):
            for r in records:
                for b in binaries:
                    mb, ticks[r] = peak_rss(b, r)
                    rss[(b, r)].append(mb)
        print("replay peak memory, %d runs each; load average %s before, %s after" % (runs, began, load()))
        for r in records:
            print("  %s: %d bytes, %d ticks" % (os.path.basename(r), os.path.getsize(r), ticks[r]))
            for b in binaries:
                v = rss[(b, r)]
                print("    %-40s peak RSS min %.1f / median %.1f / max %.1f MB"
                      % (b, min(v), statistics.median(v), max(v)))
    finally:
        if not keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main(sys.argv)
