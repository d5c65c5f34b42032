"""The headless run's speed: a whole recorded game verified, beside the start-up alone.

    python3 bench/headless_stats.py BUILD/type5806 [RUNS] [RECORD]

RECORD is tests/replays/stage1.rec unless named. Each run is timed by its CPU time (user and
system, from the kernel's accounting of the finished child), which a busy machine disturbs far
less than the wall clock. Prints min / median / max of: the whole run, the start-up alone (an
empty script), the ticks a second after start-up (the record's ticks over the difference of the
medians) and the peak resident memory, with the load average before and after.
"""
import os
import re
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def run(args):
    """CPU seconds, peak RSS in kB and standard output of one run of the program."""
    env = dict(os.environ, SDL_AUDIODRIVER="dummy")
    env.pop("DISPLAY", None)
    p = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
    out = p.stdout.read().decode()
    _, status, usage = os.wait4(p.pid, 0)
    if status != 0:
        sys.exit("%s failed (%d)" % (" ".join(args), status))
    return usage.ru_utime + usage.ru_stime, usage.ru_maxrss, out


def spread(values, fmt):
    return "min %s / median %s / max %s" % (fmt % min(values), fmt % statistics.median(values), fmt % max(values))


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    binary = argv[1]
    runs = int(argv[2]) if len(argv) > 2 else 9
    record = argv[3] if len(argv) > 3 else os.path.join(HERE, "..", "tests", "replays", "stage1.rec")
    folder = os.path.dirname(os.path.abspath(binary))
    began = load()
    whole, startup, rss, ticks = [], [], [], 0
    for _ in range(runs):  # in turn, so that both see the same machine
        cpu, kb, out = run([binary, "--headless", "--folder", folder, "--replay", record])
        m = re.search(r"verified: (\d+) ticks", out)
        if not m:
            sys.exit("the record did not verify: %s" % out.strip())
        ticks = int(m.group(1))
        whole.append(cpu * 1e3)
        rss.append(kb / 1024)
        cpu, _, _ = run([binary, "--headless", "--folder", folder, "/dev/null"])
        startup.append(cpu * 1e3)
    after = statistics.median(whole) - statistics.median(startup)
    print("headless, %d runs of %s (%d ticks); load average %s before, %s after" %
          (runs, os.path.basename(record), ticks, began, load()))
    print("  whole run, CPU ms:     %s" % spread(whole, "%.1f"))
    print("  start-up alone, CPU ms: %s" % spread(startup, "%.1f"))
    print("  ticks a second after start-up (medians): %.0f" % (ticks / (after / 1e3) if after > 0 else float("inf")))
    print("  whole run, ticks a second: %s" % spread([ticks / (w / 1e3) for w in whole], "%.0f"))
    print("  peak resident memory, MB: %s" % spread(rss, "%.1f"))


if __name__ == "__main__":
    main(sys.argv)
