"""The present paths side by side under Xvfb: the CPU of the program and of the X server while
games are played, at each scale, in alternating rounds.

    python3 bench/present_stats.py BUILD/type5806 [ROUNDS [SECONDS [PATH ...]]]

PATH is a value of T5_PRESENT, optionally with SDL's render driver after a colon
(renderer:software) and another build's program after an @ (x11@OLD/type5806, for the old
beside the new); by default each path the program has. Each round plays SECONDS (40) at 1x
and at 3x with every path in turn, on an X server of its own; the CPU share of a core of the
program and of that X server over the play, from /proc/PID/stat, as min / median / max over
the rounds.
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness import Case, Suite, install_signal_handlers  # noqa: E402
from window_stats import drive, load, quit_game  # noqa: E402

TICK = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """User and system time of a process, all its threads."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK


def one(suite, path, scale, seconds, n):
    path, _, binary = path.partition("@")
    present, _, driver = path.partition(":")
    env = {"T5_PRESENT": present}
    if driver:
        env["SDL_RENDER_DRIVER"] = driver
    with Case(suite, "present-%s-%dx-%d" % (path.replace(":", "-"), scale, n), int(seconds) + 60) as c:
        # The folder's files come from the build the suite was made for, the program from either.
        mine, suite.binary = suite.binary, os.path.abspath(binary) if binary else suite.binary
        try:
            g = c.game(c.folder(), "--scale", str(scale), env=env)
        finally:
            suite.binary = mine
        g.wait_caption("TYPE-5806", timeout=10)
        x = c.procs[0].pid
        took = {}

        def around(begin):
            now = (time.monotonic(), cpu_seconds(g.pid), cpu_seconds(x))
            if begin:
                took["from"] = now
            else:
                wall = now[0] - took["from"][0]
                took["game"] = 100 * (now[1] - took["from"][1]) / wall
                took["x"] = 100 * (now[2] - took["from"][2]) / wall
        drive(c, g, seconds, around)
        quit_game(c, g)
        return took["game"], took["x"]


def spread(values):
    v = sorted(values)
    return "%.2f / %.2f / %.2f" % (v[0], v[len(v) // 2], v[-1])


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    install_signal_handlers()
    rounds = int(argv[2]) if len(argv) > 2 else 3
    seconds = float(argv[3]) if len(argv) > 3 else 40.0
    paths = argv[4:] or ["x11", "renderer"]
    suite = Suite(argv[1], os.path.join(os.path.dirname(os.path.abspath(argv[1])), "present-stats"))
    commit = subprocess.run(["git", "-C", os.path.dirname(os.path.abspath(__file__)), "rev-parse", "--short", "HEAD"],
                            capture_output=True, text=True).stdout.strip()
    began = load()
    figures = {}
    for n in range(rounds):
        for scale in (1, 3):
            for path in paths:
                game, x = one(suite, path, scale, seconds, n)
                figures.setdefault((path, scale), []).append((game, x))
                print("round %d %s %dx: program %.2f %%, X server %.2f %%" % (n + 1, path, scale, game, x), flush=True)
    print()
    print("`python3 %s`, commit %s, %s, load average %s before, %s after"
          % (" ".join(["bench/present_stats.py"] + argv[1:]), commit, time.strftime("%Y-%m-%d"), began, load()))
    print()
    print("| path | scale | program CPU % (min / median / max) | X server CPU % (min / median / max) |")
    print("|---|---|---|---|")
    for (path, scale), v in figures.items():
        print("| %s | %dx | %s | %s |" % (path, scale, spread([g for g, _ in v]), spread([x for _, x in v])))


if __name__ == "__main__":
    main(sys.argv)
