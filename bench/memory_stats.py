"""Where the game's resident memory is, sampled through a run of window_stats.py's menus or play.

    python3 bench/memory_stats.py BUILD/type5806 [menus S] [play S] [firstrun S] [--top N]

menus and play are window_stats.py's. firstrun: the title for 20 s, one game of S seconds played
with keys and ended with Esc, through the result (the offered name taken) to the table, then 25 s
of the menus by themselves, the title among them: a first run as a newcomer's, when run with an
empty XDG_CACHE_HOME.

The game's /proc/PID/smaps_rollup is read ten times a second. At the end: the most it held
(the sum of the samples' Rss, and the kernel's VmHWM, which sees every page even between
samples), how that peak divides into anonymous memory, file pages and shared memory, and its
biggest mappings (by /proc/PID/smaps, read again whenever the total reaches a new high): the
main heap, each thread arena of glibc's malloc (an anonymous mapping of up to 64 MiB reserved,
of which only the touched pages count), the libraries' file pages and the display's shared
segments. Run it with an empty XDG_CACHE_HOME for a first run, and with SDL_SOUNDFONTS set to
another path of the sound font to make the build's rendered entries miss.
"""
import os
import random
import re
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import harness  # noqa: E402
import window_stats  # noqa: E402

FIELDS = ("VmRSS", "RssAnon", "RssFile", "RssShmem", "VmHWM")


def rollup(pid):
    """The kernel's counts of the resident pages, by kind."""
    out = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            m = re.match(r"(\w+):\s+(\d+) kB", line)
            if m and m.group(1) in FIELDS:
                out[m.group(1)] = int(m.group(2))
    return out


def mappings(pid):
    """(Rss kB, size kB, name) of every mapping, file-backed ones summed per file."""
    per = {}
    name, size = None, 0
    with open("/proc/%d/smaps" % pid) as f:
        for line in f:
            head = re.match(r"([0-9a-f]+)-([0-9a-f]+) \S+ \S+ \S+ \d+\s*(.*)", line)
            if head:
                lo, hi = int(head.group(1), 16), int(head.group(2), 16)
                size = (hi - lo) // 1024
                name = head.group(3).strip() or "anonymous %d kB at %x" % (size, lo)
                continue
            m = re.match(r"Rss:\s+(\d+) kB", line)
            if m and name is not None:
                rss, total = per.get(name, (0, 0))
                per[name] = (rss + int(m.group(1)), total + size)
    return sorted(((rss, total, n) for n, (rss, total) in per.items()), reverse=True)


class Sampler:
    """The game's memory ten times a second until stop()."""

    def __init__(self, pid):
        self.pid, self.done = pid, threading.Event()
        self.peak, self.peak_at, self.peak_maps, self.hwm = {"VmRSS": 0}, 0.0, [], 0
        self.began = time.monotonic()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        last_maps = 0.0
        while not self.done.wait(0.1):
            try:
                r = rollup(self.pid)
                self.hwm = max(self.hwm, r.get("VmHWM", 0))
                if r.get("VmRSS", 0) > self.peak["VmRSS"]:
                    self.peak, self.peak_at = r, time.monotonic() - self.began
                    now = time.monotonic()
                    if now - last_maps > 0.5:  # a full smaps read costs a few ms
                        self.peak_maps, last_maps = mappings(self.pid), now
            except OSError:
                return

    def stop(self):
        self.done.set()
        self.thread.join()


SAMPLERS = []
_game = harness.Case.game


def sampled_game(self, folder, *args, **kw):
    g = _game(self, folder, *args, **kw)
    SAMPLERS.append(Sampler(g.pid))
    return g


def firstrun(suite, seconds):
    began, steal, probe = window_stats.load(), window_stats.stolen(), window_stats.WakeProbe()
    with harness.Case(suite, "memory-firstrun", int(seconds) + 120) as c:
        g = c.game(c.folder(), "--stats")
        g.wait_caption("TYPE-5806", timeout=10)
        game_window = g.window()
        rnd = random.Random(5806)
        with harness.XConnection(c.display) as x:
            def other_windows():
                return [w for w, mapped, pid, name in x.windows()
                        if mapped and pid == g.pid and name not in harness.GAME_CAPTIONS]

            time.sleep(20)
            x.focus(game_window)
            x.key("Return")
            end = time.monotonic() + seconds
            while time.monotonic() < end:
                steer = rnd.choice([[], [], [], ["Up"], ["Down"]])
                for k in steer + ["x"]:
                    x.keydown(k)
                time.sleep(rnd.uniform(0.15, 0.5))
                for k in steer + ["x"]:
                    x.keyup(k)
                if rnd.random() < 0.4:
                    x.key("c")
            x.keydown("Escape")
            time.sleep(0.5)
            x.keyup("Escape")
            time.sleep(1)
            x.key("Return")  # leaves the result: the name entry, if the score made the table
            time.sleep(1)
            for w in other_windows():
                x.focus(w)
                x.key("Return")
            time.sleep(25)
        window_stats.quit_game(c, g)
        window_stats.report("first run: the title 20 s, a game of %.0f s, the menus 25 s" % seconds,
                            g, began, steal, probe)


def mib(kb):
    return "%.1f MiB" % (kb / 1024)


def kind(name):
    if name == "[heap]":
        return "the main heap"
    if name.startswith("anonymous"):
        return "other anonymous (thread arenas, stacks, big blocks)"
    if name.startswith("/SYSV"):
        return "shared segments"
    if name.startswith("/") and (".so" in name or os.access(name, os.X_OK)):
        return "programs and libraries"
    if name.startswith("/"):
        return "other files"
    return "other " + name


def report(sampler, top):
    p = sampler.peak
    print("  memory: VmHWM %s (%d kB); the highest sample, %.1f s in: VmRSS %s = anonymous %s + files %s + shared %s"
          % (mib(sampler.hwm), sampler.hwm, sampler.peak_at, mib(p.get("VmRSS", 0)), mib(p.get("RssAnon", 0)),
             mib(p.get("RssFile", 0)), mib(p.get("RssShmem", 0))))
    kinds = {}
    for rss, _, name in sampler.peak_maps:
        kinds[kind(name)] = kinds.get(kind(name), 0) + rss
    print("    by kind: " + ", ".join("%s %s" % (k, mib(v)) for k, v in sorted(kinds.items(), key=lambda kv: -kv[1])))
    for rss, size, name in sampler.peak_maps[:top]:
        print("    %7d kB resident of %8d kB  %s" % (rss, size, name))


def main(argv):
    top = 25
    if "--top" in argv:
        i = argv.index("--top")
        top = int(argv[i + 1])
        del argv[i:i + 2]
    if len(argv) < 2:
        sys.exit(__doc__)
    harness.Case.game = sampled_game
    harness.install_signal_handlers()
    suite = harness.Suite(argv[1], os.path.join(os.path.dirname(os.path.abspath(argv[1])), "memory-stats"))
    plan = argv[2:] or ["play", "60"]
    for name, seconds in zip(plan[::2], plan[1::2]):
        # The game's sampler stops when it has gone: its last VmHWM read is the run's.
        {"menus": window_stats.menus, "play": window_stats.play, "firstrun": firstrun}[name](suite, float(seconds))
        for s in SAMPLERS:
            s.stop()
            report(s, top)
        SAMPLERS.clear()


if __name__ == "__main__":
    main(sys.argv)
