"""The window's own figures under Xvfb, from --stats: tick pacing, CPU time in play and on the
menus, start-up to the first picture, and memory.

    python3 bench/window_stats.py BUILD/type5806 [menus SECONDS] [play SECONDS] [startup RUNS]

menus: the title and the high-score table alternating by themselves (nobody plays).
play:  games at Speed 10 played with keys (steering, charging, the beam); a lost game goes on
       through the result screen and the table into the next one. --stats counts only the
       time between ticks of a game as play, so the menus in between do not dilute it.
startup: the program started RUNS times and quit at the title; the time from its start to its
       first picture (as --stats measures it), min / median / max.
Beside --stats, the CPU share and sleeps of each of the game's threads, from /proc.
Each run has its own X server on a free display, made by the window suite's harness. The keys
go over one lasting X connection. Beside the figures: the CPU time the hypervisor stole meanwhile
and how late a bare sleeper in a process of its own woke, set up as the game's window thread:
a tick late by as much is the machine's doing, not the game's.
"""
import ctypes
import os
import random
import re
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness import GAME_CAPTIONS, Case, Suite, XConnection, install_signal_handlers  # noqa: E402


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def stolen():
    """CPU seconds the hypervisor gave to others, all CPUs together (0 on bare metal)."""
    with open("/proc/stat") as f:
        fields = f.readline().split()
    return int(fields[8]) / os.sysconf("SC_CLK_TCK") if len(fields) > 8 else 0.0


# sched_getattr and sched_setattr by machine.
SCHED_ATTR_CALLS = {"x86_64": (315, 314), "aarch64": (275, 274)}


def ask_for_short_slice(libc):
    """The calling thread's slice cut to 0.5 ms, as the game's window thread asks (kernels from
    6.12 take it), its policy and nice value kept."""
    calls = SCHED_ATTR_CALLS.get(os.uname().machine)
    if not calls:
        return
    attr = (ctypes.c_uint64 * 6)()  # size, policy; flags; nice, priority; runtime, ... (48 bytes)
    n = ctypes.c_long
    if libc.syscall(n(calls[0]), n(0), attr, n(48), n(0)) != 0 or attr[0] >> 32 != 0:
        return  # only a time-sharing thread (SCHED_OTHER)
    attr[0] = 48
    attr[3] = 500000
    libc.syscall(n(calls[1]), n(0), attr, n(0))


def wake_probe():
    """Sleeps to 10 ms deadlines until standard input closes, set up as the game's window thread
    is, then prints how late it woke: what the machine itself does to a sleeper, which no
    program can help. A process of its own, so that the key driver's work does not hold it."""
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(29, 1, 0, 0, 0)  # PR_SET_TIMERSLACK of 1 ns
    ask_for_short_slice(libc)
    done = threading.Event()
    threading.Thread(target=lambda: (sys.stdin.read(), done.set()), daemon=True).start()
    late = []
    due = time.monotonic() + 0.01
    while not done.is_set():
        time.sleep(max(0.0, due - time.monotonic()))
        now = time.monotonic()
        late.append((now - due) * 1e3)
        due += 0.01
        if due < now:
            due += (int((now - due) / 0.01) + 1) * 0.01
    v = sorted(late)
    if not v:
        return
    print("a bare sleeper beside it woke median %.3f ms p99 %.3f ms max %.3f ms late, more than 0.5 / 1 ms late "
          "%d / %d of %d" % (v[len(v) // 2], v[int(0.99 * (len(v) - 1))], v[-1], sum(x > 0.5 for x in v),
                             sum(x > 1 for x in v), len(v)))


class WakeProbe:
    """wake_probe() running beside a case, from its start to its report."""

    def __init__(self):
        self.proc = subprocess.Popen([sys.executable, "-B", os.path.abspath(__file__), "--wake-probe"],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE)

    def summary(self):
        out, _ = self.proc.communicate(timeout=10)
        return out.decode().strip() or "no wake-ups"


def cpu_used():
    """CPU seconds of this script and of the processes it started and has waited for."""
    t = os.times()
    return t.user + t.system + t.children_user + t.children_system


def threads(pid):
    """Each thread of the process: its name, its CPU time in ns by the scheduler's own account
    and how often it went to sleep, by thread id."""
    out = {}
    for tid in os.listdir("/proc/%d/task" % pid):
        base = "/proc/%d/task/%s/" % (pid, tid)
        try:
            with open(base + "comm") as f:
                name = f.read().strip()
            with open(base + "schedstat") as f:
                ns = int(f.read().split()[0])
            with open(base + "status") as f:
                sleeps = int(re.search(r"^voluntary_ctxt_switches:\s+(\d+)", f.read(), re.M).group(1))
        except (OSError, AttributeError, ValueError, IndexError):
            continue  # gone meanwhile
        out[int(tid)] = (name, ns, sleeps)
    return out


class ThreadUse:
    """The game's threads from here to summary(): CPU share and sleeps a second of each."""

    def __init__(self, pid):
        self.pid, self.start, self.began = pid, threads(pid), time.monotonic()

    def summary(self):
        wall = time.monotonic() - self.began
        parts = []
        for tid, (name, ns, sleeps) in sorted(threads(self.pid).items()):
            _, ns0, sleeps0 = self.start.get(tid, (name, 0, 0))
            label = name if tid == self.pid else "%s %d" % (name, tid)
            parts.append("%s %.2f%% (%.0f sleeps a second)" % (label, 100 * (ns - ns0) / 1e9 / wall, (sleeps - sleeps0) / wall))
        return "threads over the last %.1f s (/proc): %s" % (wall, ", ".join(parts))


def report(name, game, began, steal, probe, driver=None, use=None):
    print("%s (load average %s before, %s after; %.2f CPU s stolen by the hypervisor; %s%s):"
          % (name, began, load(), stolen() - steal, probe.summary(),
             "; the key driver's CPU %.2f s" % driver if driver is not None else ""))
    for line in game.stderr().splitlines():
        if line.startswith("stats:"):
            print("  " + line)
    if use:
        print("  " + use)


def quit_game(case, game):
    case.close_request(game.window())
    game.wait_exit(10)


def menus(suite, seconds):
    began, steal, probe = load(), stolen(), WakeProbe()
    with Case(suite, "stats-menus", int(seconds) + 60) as c:
        g = c.game(c.folder(), "--stats")
        g.wait_caption("TYPE-5806", timeout=10)
        use = ThreadUse(g.pid)
        time.sleep(seconds)
        use = use.summary()
        quit_game(c, g)
        report("menus for %.0f s" % seconds, g, began, steal, probe, use=use)


def drive(c, g, seconds, around):
    """Plays games in g for seconds; around(begin) is called as the play starts and ends."""
    game_window = g.window()
    rnd = random.Random(5806)
    held = set()
    # The keys and the window list go over one lasting connection: a process for each key
    # event or listing (xdotool, xwm.py) would load the machine whose pacing is measured.
    with XConnection(c.display) as x:
        def hold(keys):
            for k in held - keys:
                x.keyup(k)
            for k in keys - held:
                x.keydown(k)
            held.clear()
            held.update(keys)

        end = time.monotonic() + seconds
        go_on = 0.0
        around(True)
        x.focus(game_window)
        while time.monotonic() < end:
            now = time.monotonic()
            # Every two seconds: the name entry takes the offered name, Enter starts a game
            # on the title and goes on from the result and the table.
            if now >= go_on:
                go_on = now + 2.0
                hold(set())
                dialogs = [w for w, mapped, pid, name in x.windows()
                           if mapped and pid == g.pid and name not in GAME_CAPTIONS]
                if dialogs:
                    x.focus(dialogs[0])
                    x.key("Return")
                    time.sleep(0.35)
                x.focus(game_window)
                x.key("Return")
                time.sleep(0.08)
            steer = rnd.choice([set(), {"Up"}, {"Down"}, {"Right"}, {"Left"}, {"Up", "Right"}])
            hold(steer | {"x"})
            time.sleep(rnd.uniform(0.15, 0.5))
            if rnd.random() < 0.4:
                hold(steer)
                x.key("c")
        hold(set())
        around(False)


def play(suite, seconds):
    began, steal, probe = load(), stolen(), WakeProbe()
    with Case(suite, "stats-play", int(seconds) + 60) as c:
        g = c.game(c.folder(), "--stats")
        g.wait_caption("TYPE-5806", timeout=10)
        measured = {}

        def around(begin):
            if begin:
                measured["driver"], measured["use"] = cpu_used(), ThreadUse(g.pid)
            else:
                measured["driver"] = cpu_used() - measured["driver"]
                measured["use"] = measured["use"].summary() + " (the menus between games included)"
        drive(c, g, seconds, around)
        quit_game(c, g)
        report("play for %.0f s" % seconds, g, began, steal, probe, measured["driver"], measured["use"])


def startup(suite, runs):
    began, took = load(), []
    for i in range(int(runs)):
        with Case(suite, "stats-startup-%d" % i, 60) as c:
            g = c.game(c.folder(), "--stats")
            g.wait_caption("TYPE-5806", timeout=20)
            quit_game(c, g)
            for line in g.stderr().splitlines():
                m = re.search(r"first picture (\d+) ms after start", line)
                if m:
                    took.append(int(m.group(1)))
    took.sort()
    if not took:
        sys.exit("no run reported its first picture")
    print("start-up to the first picture, %d runs (load average %s before, %s after): min %d / median %d / max %d ms"
          % (len(took), began, load(), took[0], took[len(took) // 2], took[-1]))


def main(argv):
    if argv[1:] == ["--wake-probe"]:
        return wake_probe()
    if len(argv) < 2:
        sys.exit(__doc__)
    install_signal_handlers()
    suite = Suite(argv[1], os.path.join(os.path.dirname(os.path.abspath(argv[1])), "window-stats"))
    plan = argv[2:] or ["menus", "60", "play", "90"]
    for name, seconds in zip(plan[::2], plan[1::2]):
        {"menus": menus, "play": play, "startup": startup}[name](suite, float(seconds))


if __name__ == "__main__":
    main(sys.argv)
