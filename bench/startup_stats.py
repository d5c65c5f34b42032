"""Start-up to the first picture, programs side by side.

    python3 bench/startup_stats.py BUILD/type5806 [RUNS] [OTHER/type5806...]

Each program is started RUNS times (9 unless given), in turn run by run so that all see the
same machine, in an X server of its own with a fresh folder, and quit at the title; --stats
reports the time from its start to its first picture and the CPU time spent by then. Prints
min / median / max of both for each program, with the load average before and after. One
program alone is what `bench/window_stats.py BUILD/type5806 startup RUNS` measures.
"""
import os
import re
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
sys.path.insert(0, HERE)
from harness import Case, Suite, install_signal_handlers  # noqa: E402
import window_stats  # noqa: E402


def first_picture(suite, name):
    """Wall and CPU ms from the start to the first picture, as --stats reports them."""
    with Case(suite, name, 60) as c:
        g = c.game(c.folder(), "--stats")
        g.wait_caption("TYPE-5806", timeout=20)
        window_stats.quit_game(c, g)
        for line in g.stderr().splitlines():
            m = re.search(r"first picture (\d+) ms after start, cpu (\d+) ms", line)
            if m:
                return int(m.group(1)), int(m.group(2))
    sys.exit("%s reported no first picture" % suite.binary)


def spread(values):
    return "min %d / median %d / max %d" % (min(values), statistics.median(values), max(values))


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    install_signal_handlers()
    binaries = [argv[1]] + argv[3:]
    runs = int(argv[2]) if len(argv) > 2 else 9
    suites = [Suite(b, os.path.join(os.path.dirname(os.path.abspath(b)), "startup-stats")) for b in binaries]
    wall = [[] for _ in binaries]
    cpu = [[] for _ in binaries]
    began = window_stats.load()
    for i in range(runs):
        for k, suite in enumerate(suites):
            w, c = first_picture(suite, "startup-%d-%d" % (k, i))
            wall[k].append(w)
            cpu[k].append(c)
    print("start-up to the first picture, %d runs each in turn (load average %s before, %s after)"
          % (runs, began, window_stats.load()))
    for b, w, c in zip(binaries, wall, cpu):
        print("  %s: %s ms; CPU by then %s ms" % (b, spread(w), spread(c)))


if __name__ == "__main__":
    main(sys.argv)
