"""The time and peak memory of exporting a record as a video, against the run's length.

    python3 bench/export_stats.py BUILD/type5806 [RUNS] [OTHER/type5806...]

Each program exports tests/replays/stage1.rec to .mp4 at --scale 3 and to .mkv at --scale 1,
and a record of stage1.script's keys played 10 times over (made with the first program, as
replay_memory.py makes it) to .mp4 at --scale 3, RUNS times each (5 unless given), taking
turns, after one export of each to warm the music cache. Prints the wall time, its share of the
run's length (the clock of the record's last at line) and the peak resident memory (the
kernel's ru_maxrss of the finished child) as min / median / max, with the load average before
and after. A program built without video, or from before --export, is passed over with a line.
"""
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import replay_memory  # noqa: E402  (its records of many games)

STAGE1 = os.path.join(HERE, "..", "tests", "replays", "stage1.rec")


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def run_length(record):
    last = 0
    with open(record) as f:
        for line in f:
            if line.startswith("at "):
                last = max(last, int(line.split()[1]))
    return last / 1000


def exports(binary, env):
    """Whether the program writes videos: it has --export, and --export finds its libraries."""
    help_text = subprocess.run([binary, "--help"], capture_output=True, text=True, env=env).stdout
    if "--export" not in help_text:
        return False
    p = subprocess.run([binary, "--replay", STAGE1, "--export", "/nonexistent/x.mkv"],
                       capture_output=True, text=True, env=env)
    return "no video" not in p.stderr


def export(binary, record, out, scale, env):
    began = time.monotonic()
    p = subprocess.Popen([binary, "--replay", record, "--export", out, "--scale", str(scale)],
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
    err = p.stderr.read().decode()
    _, status, usage = os.wait4(p.pid, 0)
    seconds = time.monotonic() - began
    if status != 0 or not os.path.exists(out):
        sys.exit("%s did not export %s: %s" % (binary, record, err.strip()))
    os.remove(out)
    return seconds, usage.ru_maxrss / 1024


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    binaries = [argv[1]] + argv[3:]
    runs = int(argv[2]) if len(argv) > 2 else 5
    work = tempfile.mkdtemp(prefix="t5export-")
    env = dict(os.environ, SDL_AUDIODRIVER="dummy", XDG_CACHE_HOME=os.path.join(work, "cache"))
    env.pop("DISPLAY", None)
    try:
        for b in binaries[:]:
            if not exports(b, env):
                print("%s: passed over, it makes no videos" % b)
                binaries.remove(b)
        if not binaries:
            return
        long_record = replay_memory.make_record(binaries[0], 10, work)
        cases = [("stage1.rec", STAGE1, "mp4", 3), ("stage1.rec", STAGE1, "mkv", 1),
                 ("x10.rec", long_record, "mp4", 3)]
        for b in binaries:
            for _, record, ext, scale in cases:
                export(b, record, os.path.join(work, "warm." + ext), scale, env)
        began = load()
        got = {(b, c): [] for b in binaries for c in range(len(cases))}
        for _ in range(runs):
            for c, (_, record, ext, scale) in enumerate(cases):
                for b in binaries:
                    got[(b, c)].append(export(b, record, os.path.join(work, "v." + ext), scale, env))
        print("export, %d runs each; load average %s before, %s after" % (runs, began, load()))
        for c, (name, record, ext, scale) in enumerate(cases):
            length = run_length(record)
            print("  %s (%.3f s) to .%s at --scale %d:" % (name, length, ext, scale))
            for b in binaries:
                seconds = [s for s, _ in got[(b, c)]]
                share = [s / length for s in seconds]
                rss = [m for _, m in got[(b, c)]]
                print("    %-40s time min %.2f / median %.2f / max %.2f s, of the run min %.3f / "
                      "median %.3f / max %.3f, peak RSS min %.1f / median %.1f / max %.1f MB"
                      % (b, min(seconds), statistics.median(seconds), max(seconds), min(share),
                         statistics.median(share), max(share), min(rss), statistics.median(rss),
                         max(rss)))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main(sys.argv)
