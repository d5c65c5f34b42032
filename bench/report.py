"""Every measurement of the project, a build beside a baseline build, as Markdown tables.

    python3 bench/report.py BUILD [BASELINE_BUILD] [--quick] [--only NAME] [--out FILE] [--merge]

BUILD and BASELINE_BUILD are build folders (holding type5806 and bench/bench_tick). Each
measurement calls the script in bench/ that owns it, for both builds in alternating rounds (the
order changes each round; the window's figures run both builds at once, each under its own
Xvfb, so that both see the same machine), and makes one table of min / median / max over the
rounds, with the exact commands, the date, the git commit of each build and the load average
before and after. A measurement whose tools are missing is listed as skipped, with the reason.

--quick runs fewer and shorter rounds; --only NAME runs one measurement (a comma-separated list
runs several). The tables are printed as they come; a whole run also writes them to FILE,
bench/README.md unless --out names another (--only writes only when --out or --merge is given).
--merge puts the tables into FILE in place of its tables of the same parts and keeps the rest,
so that one part can be made again without running the others.
"""
import datetime
import glob
import json
import os
import re
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
PY = [sys.executable, "-B"]
# A second path to the same sound font: the build's rendered entries miss, so the game renders.
OTHER_FONT = "/usr/share/sounds/sf2/default-GM.sf2"
HEADLESS_ENV = {"SDL_AUDIODRIVER": "dummy", "SDL_VIDEODRIVER": "dummy"}


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def rounds_text(n):
    return "%d round%s" % (n, "" if n == 1 else "s")


def rel(path):
    """A path as a maintainer would type it from the source folder."""
    r = os.path.relpath(path, SOURCE)
    return path if r.startswith("..") else r


def command_text(args, env=None):
    # A value such as $(mktemp -d) is for the shell to expand, so it goes unquoted.
    prefix = ["%s=%s" % (k, v if v.startswith("$(") else shlex.quote(v))
              for k, v in (env or {}).items() if v is not None]
    words = ["python3" if a == sys.executable else a for a in args if a != "-B"]
    return " ".join(prefix + [shlex.quote(rel(w) if os.path.isabs(w) else w) for w in words])


def run(args, env=None):
    """Standard output and error of one command, which must succeed."""
    full = dict(os.environ)
    for k, v in (env or {}).items():
        if v is None:
            full.pop(k, None)  # None takes a variable out
        else:
            full[k] = v
    p = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=full)
    out = p.stdout.decode(errors="replace")
    if p.returncode != 0:
        raise RuntimeError("%s ended with status %d:\n%s"
                           % (command_text(args, env), p.returncode, out[-2000:]))
    return out


def at_once(jobs):
    """Runs (key, args, env) jobs at the same time; their outputs by key."""
    out, errors = {}, []

    def one(key, args, env):
        try:
            out[key] = run(args, env)
        except RuntimeError as e:
            errors.append(str(e))

    threads = [threading.Thread(target=one, args=job) for job in jobs]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    if errors:
        raise RuntimeError(errors[0])
    return out


def commit_of(build):
    """The git commit the build folder was configured from, as far as git can tell."""
    source = None
    try:
        with open(os.path.join(build, "CMakeCache.txt")) as f:
            for line in f:
                if line.startswith("CMAKE_HOME_DIRECTORY:"):
                    source = line.split("=", 1)[1].strip()
    except OSError:
        return "unknown (no CMakeCache.txt)"
    try:
        head = subprocess.run(["git", "-C", source, "log", "-1", "--format=%h %cs"], capture_output=True,
                              text=True, check=True).stdout.strip()
        dirty = subprocess.run(["git", "-C", source, "status", "--porcelain", "--untracked-files=no", "--",
                                ".", ":!bench/README.md"], capture_output=True, text=True, check=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return "unknown (%s is not a git checkout)" % source
    return "%s%s" % (head, ", with uncommitted changes" if dirty.strip() else "")


def number(pattern, text, what):
    m = re.search(pattern, text)
    if not m:
        raise RuntimeError("no %s in:\n%s" % (what, text[-2000:]))
    return float(m.group(1))


def spread(values, fmt):
    values = [v for v in values if v is not None]
    if not values:
        return "–"
    # + 0.0 turns a -0.0 into 0.0.
    return " / ".join(fmt % (v + 0.0) for v in (min(values), statistics.median(values), max(values)))


class Plan:
    def __init__(self, builds, quick):
        self.builds = builds          # [("new", folder), ("old", folder)]
        self.quick = quick

    def keys(self):
        return [k for k, _ in self.builds]

    def folder(self, key):
        return dict(self.builds)[key]

    def binary(self, key):
        return os.path.join(self.folder(key), "type5806")

    @staticmethod
    def add(figures, key, pairs):
        for name, value in pairs:
            figures.setdefault(key, {}).setdefault(name, []).append(value)

    def orders(self, rounds):
        keys = [k for k, _ in self.builds]
        return [keys if r % 2 == 0 else keys[::-1] for r in range(rounds)]


# Each measurement returns (figures by build {key: {figure: [values]}}, commands, count, note).

TICK_FILTER = "BM_TickBusyAndCombo/|BM_TickQuiet/|BM_BusyOverPlainCopy|BM_StretchDouble$"
TICK_NOTE = ("no display (`DISPLAY` unset, SDL's dummy drivers), as the test `bench_runs` runs it; "
             "the busy scene is the first boss's laser, 98 bullets, 24 enemies, the beam at level 4 "
             "and a combo on display")


def tick(plan):
    rounds = 2 if plan.quick else 5
    for _, build in plan.builds:
        if not os.access(os.path.join(build, "bench", "bench_tick"), os.X_OK):
            raise Skip("%s/bench/bench_tick is not built (no Google Benchmark, or -DT5_BENCH=OFF)"
                       % rel(build))
    figures, commands = {}, []
    env = dict(HEADLESS_ENV, DISPLAY=None, WAYLAND_DISPLAY=None)
    with tempfile.TemporaryDirectory() as tmp:
        for order in plan.orders(rounds):
            for k in order:
                out = os.path.join(tmp, k + ".json")
                args = [os.path.join(plan.folder(k), "bench", "bench_tick"),
                        "--benchmark_filter=" + TICK_FILTER, "--benchmark_out_format=json"]
                run(args + ["--benchmark_out=" + out], env)
                if len(commands) < len(plan.builds):
                    commands.append(command_text(args + ["--benchmark_out=OUT.json"], env))
                with open(out) as f:
                    got = {b["name"]: b for b in json.load(f)["benchmarks"]}
                busy = got.get("BM_TickBusyAndCombo/manual_time", {})
                copy = got.get("BM_StretchDouble", {})
                plan.add(figures, k, [
                    ("busy tick + its Timer2 event, p50 (µs)", busy.get("p50_us")),
                    ("busy tick, p99 (µs)", busy.get("p99_us")),
                    ("heap allocations per busy tick", busy.get("allocs_per_iter")),
                    ("quiet tick, p50 (µs)", got.get("BM_TickQuiet/manual_time", {}).get("p50_us")),
                    ("busy tick ÷ one plain copy of the display (ratio of medians)",
                     got.get("BM_BusyOverPlainCopy", {}).get("ratio_median")),
                    ("the doubling copy, caches warm (µs)",
                     copy["real_time"] / 1e3 if "real_time" in copy else None)])
    return figures, commands, rounds_text(rounds), TICK_NOTE


def watching(plan):
    rounds = 2 if plan.quick else 5
    benches = ("bench_replays", "bench_watch")
    for _, build in plan.builds:
        for b in benches:
            if not os.access(os.path.join(build, "bench", b), os.X_OK):
                raise Skip("%s/bench/%s is not built (run with that build alone)" % (rel(build), b))
    figures, commands = {}, []
    env = dict(HEADLESS_ENV, DISPLAY=None, WAYLAND_DISPLAY=None)
    with tempfile.TemporaryDirectory() as tmp:
        for order in plan.orders(rounds):
            for k in order:
                got = {}
                for b in benches:
                    out = os.path.join(tmp, k + b + ".json")
                    args = [os.path.join(plan.folder(k), "bench", b), "--benchmark_out_format=json"]
                    run(args + ["--benchmark_out=" + out], env)
                    if len(commands) < len(plan.builds) * len(benches):
                        commands.append(command_text(args + ["--benchmark_out=OUT.json"], env))
                    with open(out) as f:
                        got[b] = json.load(f)["benchmarks"][0]
                screen, seek = got["bench_replays"], got["bench_watch"]
                plan.add(figures, k, [
                    ("the replays screen opened on 1,000 kept games, median of 200 (ms)", screen.get("median_ms")),
                    ("the same, slowest of 200 (ms)", screen.get("max_ms")),
                    ("a seek in a 10-minute record, median of 1,000 (ms)", seek.get("median_ms")),
                    ("a seek, p99 (ms)", seek.get("p99_ms")),
                    ("a seek, slowest of 1,000 (ms)", seek.get("max_ms"))])
    return figures, commands, rounds_text(rounds), (
        "the screen listed, its shown games read and its panel drawn, each opening timed alone "
        "(10 KB games, the files in the page cache); seeks to random moments of a 10-minute "
        "headless record after its first pass, each timed alone; min / median / max over the rounds")


HEADLESS_FIGURES = [
    ("stage1.rec verified, CPU (ms)", r"whole run, CPU ms: +min [\d.]+ / median ([\d.]+)"),
    ("start-up alone (an empty script), CPU (ms)", r"start-up alone, CPU ms: min [\d.]+ / median ([\d.]+)"),
    ("ticks a second after start-up", r"after start-up \(medians\): ([\d.]+)"),
    ("peak resident memory (MB)", r"peak resident memory, MB: min [\d.]+ / median ([\d.]+)"),
]


def headless(plan):
    rounds, runs = (2, 3) if plan.quick else (5, 5)
    figures, commands = {}, []
    for order in plan.orders(rounds):
        for k in order:
            args = PY + [os.path.join(HERE, "headless_stats.py"), plan.binary(k), str(runs)]
            out = run(args)
            if len(commands) < len(plan.builds):
                commands.append(command_text(args))
            plan.add(figures, k, [(name, number(p, out, name)) for name, p in HEADLESS_FIGURES])
    return figures, commands, rounds_text(rounds), (
        "each round's figure is the median of its %d runs, timed by their CPU time" % runs)


def startup(plan):
    need("Xvfb", "xdotool")
    runs = 5 if plan.quick else 15
    binaries = [plan.binary(k) for k in plan.keys()]
    args = PY + [os.path.join(HERE, "startup_stats.py"), binaries[0], str(runs)] + binaries[1:]
    out = run(args)
    figures = {}
    for k, b in zip(plan.keys(), binaries):
        m = re.search(re.escape(b) + r": min (\d+) / median (\d+) / max (\d+) ms; "
                      r"CPU by then min (\d+) / median (\d+) / max (\d+) ms", out)
        if not m:
            raise RuntimeError("no start-up figures for %s in:\n%s" % (b, out))
        v = [float(x) for x in m.groups()]
        figures[k] = {"first picture after start (ms)": v[0:3],
                      "CPU time by the first picture (ms)": v[3:6]}
    return figures, [command_text(args)], "%d runs of each, in turn" % runs, (
        "each run in an Xvfb of its own with a fresh folder, quit at the title; "
        "min / median / max over the runs")


def replay_memory(plan):
    runs = 1 if plan.quick else 3
    binaries = [plan.binary(k) for k in plan.keys()]
    args = PY + [os.path.join(HERE, "replay_memory.py"), binaries[0], str(runs)] + binaries[1:]
    out = run(args)
    figures = {k: {} for k in plan.keys()}
    for block in re.split(r"\n  (?=\S+\.rec: )", out)[1:]:
        head = re.match(r"(\S+): (\d+) bytes, (\d+) ticks", block)
        for k, b in zip(plan.keys(), binaries):
            m = re.search(re.escape(b) + r"\s+peak RSS min ([\d.]+) / median ([\d.]+) / max ([\d.]+) MB",
                          block)
            if head and m:
                name = "peak RSS replaying %s (%s ticks), MB" % (head.group(1), head.group(3))
                figures[k][name] = [float(x) for x in m.groups()]
    if not all(figures.values()):
        raise RuntimeError("no replay memory figures in:\n%s" % out)
    return figures, [command_text(args)], "%d runs of each, in turn" % runs, (
        "stage1.script's keys played 1, 10 and 100 times over, recorded by the first build; "
        "min / median / max over the runs")


def export(plan):
    need("ffmpeg")
    runs = 1 if plan.quick else 5
    binaries = [plan.binary(k) for k in plan.keys()]
    args = PY + [os.path.join(HERE, "export_stats.py"), binaries[0], str(runs)] + binaries[1:]
    out = run(args)
    figures = {k: {} for k in plan.keys()}
    for block in re.split(r"\n  (?=\S+\.rec )", out)[1:]:
        head = re.match(r"(\S+) \(([\d.]+) s\) to (\.\w+) at --scale (\d+)", block)
        for k, b in zip(plan.keys(), binaries):
            m = re.search(re.escape(b) + r"\s+time min ([\d.]+) / median ([\d.]+) / max ([\d.]+) s, "
                          r"of the run min ([\d.]+) / median ([\d.]+) / max ([\d.]+), "
                          r"peak RSS min ([\d.]+) / median ([\d.]+) / max ([\d.]+) MB", block)
            if not (head and m):
                continue
            what = "%s (%s s) to %s at --scale %s" % head.groups()
            v = [float(x) for x in m.groups()]
            figures[k]["%s: time (s)" % what] = v[0:3]
            figures[k]["%s: time ÷ the run's length" % what] = v[3:6]
            figures[k]["%s: peak RSS (MB)" % what] = v[6:9]
    if not figures[plan.keys()[0]]:
        raise RuntimeError("no export figures in:\n%s" % out)
    return figures, [command_text(args)], "%d runs of each, in turn" % runs, (
        "the aims: .mp4 at --scale 3 within 1/8 of the run's length, .mkv at --scale 1 within 1/20, "
        "peak RSS within 150 MB however long the run; "
        "each after one export to warm the music cache; a build without --export is passed over; "
        "x10.rec is stage1.script's keys played 10 times over, as replay_memory.py makes it; "
        "min / median / max over the runs")


WINDOW_FIGURES = [
    ("menus: CPU of the process (% of a core)", "menus", r"outside play [\d.]+ s, cpu ([\d.]+)%"),
    ("play: CPU of the process (% of a core)", "play", r"stats: play [\d.]+ s, cpu ([\d.]+)%"),
    ("play: CPU of the window's thread (% of a core)", "play",
     r"stats: play [\d.]+ s, cpu [\d.]+% of a core \(window thread ([\d.]+)%"),
    ("play: tick start after its deadline, median (ms)", "play", r"after its deadline median ([\d.]+) ms"),
    ("play: VmHWM (kB)", "play", r"VmHWM (\d+) kB"),
]


def window(plan):
    need("Xvfb", "xdotool")
    rounds, m, p = (1, 15, 20) if plan.quick else (3, 30, 45)
    figures, commands = {}, []
    for order in plan.orders(rounds):
        jobs = [(k, PY + [os.path.join(HERE, "window_stats.py"), plan.binary(k),
                          "menus", str(m), "play", str(p)], None) for k in order]
        out = at_once(jobs)
        commands = commands or [command_text(j[1]) for j in sorted(jobs)]
        for k in order:
            part = dict(zip(("menus", "play"), out[k].split("play for", 1)))
            plan.add(figures, k, [(name, number(pattern, part[where], name))
                                  for name, where, pattern in WINDOW_FIGURES])
    return figures, commands, rounds_text(rounds), (
        "the music cached (warm); both builds at once, each under its own Xvfb, "
        "the one started first alternating")


PACING_ROUND = (r" tick p99 ([\d.]+) ms \(median ([\d.]+), OS wake p99 [\d.na]+\), sleeper p99 ([\d.]+) ms, "
                r"ratio ([\d.inf]+), mean off ([+-][\d.]+)%, (-?\d+) periods")


def pacing(plan):
    need("Xvfb", "xdotool")
    rounds, seconds = (1, 20) if plan.quick else (3, 60)
    binaries = [plan.binary(k) for k in plan.keys()]
    # The script paces two builds at once; without a baseline the second copy's figures are left out.
    binaries = (binaries * 2)[:2]
    args = PY + [os.path.join(HERE, "pacing_stats.py")] + binaries + [str(rounds), str(seconds)]
    out = run(args)
    figures = {}
    for line in out.splitlines():
        if not line.startswith("round "):
            continue
        for script_key, k in zip(("new", "old"), plan.keys()):
            m = re.search(script_key + PACING_ROUND, line)
            if not m:
                raise RuntimeError("unreadable pacing round: " + line)
            g = [float(x) for x in m.groups()]
            plan.add(figures, k, [("tick start p99 ÷ its bare sleeper's p99", g[3]),
                                  ("tick start after its deadline, p99 (ms)", g[0]),
                                  ("the bare sleeper's wake-up, p99 (ms)", g[2]),
                                  ("mean period off 10 ms (%)", g[4]),
                                  ("periods off by more than 5 ms", g[5])])
    if not figures:
        raise RuntimeError("no pacing rounds in:\n" + out)
    who = ("run as root, so the window's thread may take real-time priority" if os.geteuid() == 0
           else "run unprivileged, so the window's thread is refused real-time priority")
    return figures, [command_text(args)], rounds_text(rounds), (
        "play at Speed 10, both builds at once, each beside a bare sleeper of its own; " + who)


def need_first_run():
    """What a first run's measurements need: a display to play on, and the sound font by a second
    path, so that the entries rendered with the build miss and the music is rendered in play."""
    need("Xvfb", "xdotool")
    if not os.path.exists(OTHER_FONT):
        raise Skip("%s is missing: no second path to the sound font to make the rendered "
                   "entries miss" % OTHER_FONT)


RENDER_ROUND = PACING_ROUND + r" off by more than 5 ms, music synthesised ([\d.]+) s \(([\d.]+) s given up\)"


def render_pacing(plan):
    need_first_run()
    rounds, seconds = (1, 20) if plan.quick else (3, 45)
    figures, commands = {}, []
    # Each build beside itself, one copy rendering its music and one playing its entries; the
    # builds in turn, so that each pair sees the same machine.
    for order in plan.orders(rounds):
        for k in order:
            args = PY + [os.path.join(HERE, "pacing_stats.py"), plan.binary(k), plan.binary(k), "1",
                         str(seconds), "--first-renders"]
            commands = commands if len(commands) >= len(plan.keys()) else commands + [command_text(args)]
            line = [l for l in run(args).splitlines() if l.startswith("round ")][0]
            got = {}
            for copy in ("new", "old"):
                m = re.search(copy + RENDER_ROUND, line)
                if not m:
                    raise RuntimeError("unreadable pacing round: " + line)
                got[copy] = [float(x) for x in m.groups()]
            rendering, not_rendering = got["new"], got["old"]
            plan.add(figures, k, [
                ("tick start p99 rendering ÷ the same build's not rendering", rendering[0] / not_rendering[0]),
                ("tick start after its deadline, p99, rendering (ms)", rendering[0]),
                ("tick start after its deadline, p99, not rendering (ms)", not_rendering[0]),
                ("periods off by more than 5 ms, rendering", rendering[5]),
                ("music synthesised by the rendering copy (s of audio)", rendering[6]),
                ("of it given up (s of audio)", rendering[7]),
                ("music synthesised by the other copy (s of audio)", not_rendering[6])])
    return figures, commands, rounds_text(rounds), (
        "play at Speed 10 for %d s, each build beside itself: one copy on a first run (an empty music cache, "
        "the sound font by another path, so that its music is rendered while it plays), the other playing "
        "the entries rendered with the build" % seconds)


MEMORY_FIGURES = [
    ("VmHWM, the most held (MiB)", r"memory: VmHWM ([\d.]+) MiB"),
    ("at the peak: anonymous memory (MiB)", r"anonymous ([\d.]+) MiB"),
    ("at the peak: file pages (MiB)", r"files ([\d.]+) MiB"),
    ("play: CPU of the process (% of a core)", r"stats: play [\d.]+ s, cpu ([\d.]+)%"),
    ("music synthesised (s of audio)", r"music synthesised ([\d.]+) s"),
    ("of it given up (s of audio)", r"s of audio, ([\d.]+) s of it given up"),
]


def memory(plan):
    need_first_run()
    rounds, p = (1, 20) if plan.quick else (2, 45)
    figures, commands = {}, []
    for order in plan.orders(rounds):
        caches = {k: tempfile.mkdtemp(prefix="t5report-cache-") for k in order}
        try:
            jobs = [(k, PY + [os.path.join(HERE, "memory_stats.py"), plan.binary(k), "play", str(p),
                              "--top", "0"], {"XDG_CACHE_HOME": caches[k], "SDL_SOUNDFONTS": OTHER_FONT})
                    for k in order]
            out = at_once(jobs)
        finally:
            for c in caches.values():
                shutil.rmtree(c, ignore_errors=True)
        shown = {"XDG_CACHE_HOME": "$(mktemp -d)", "SDL_SOUNDFONTS": OTHER_FONT}
        commands = commands or [command_text(j[1], shown) for j in sorted(jobs)]
        for k in order:
            plan.add(figures, k, [(name, number(pattern, out[k], name)) for name, pattern in MEMORY_FIGURES])
    return figures, commands, rounds_text(rounds), (
        "a first run: an empty music cache and the sound font by another path, so that the music "
        "is rendered while it plays; both builds at once, each under its own Xvfb")


PRESENT_ROUND = re.compile(r"^round \d+ (\S+) (\d+)x: program ([\d.]+) %, X server ([\d.]+) %$", re.M)


def has_x11(build):
    """Whether the build has its X11 present path (T5_X11); a build from before the option has."""
    try:
        with open(os.path.join(build, "CMakeCache.txt")) as f:
            for line in f:
                if line.startswith("T5_X11:"):
                    return line.split("=", 1)[1].strip().upper() in ("ON", "1", "TRUE", "YES")
    except OSError:
        pass
    return True


def present(plan):
    need("Xvfb", "xdotool")
    rounds, seconds = (1, 20) if plan.quick else (3, 40)
    first = plan.keys()[0]
    # The script's paths: this build's own by name, another build's X11 path after an @.
    paths = (["x11"] if has_x11(plan.folder(first)) else []) + ["renderer"]
    for k in plan.keys()[1:]:
        paths.append("x11@" + plan.binary(k))
    key_of = {p: plan.keys()[1] if "@" in p else first for p in paths}
    figures = {k: {} for k in plan.keys()}
    for scale in (1, 3):  # the rows in a fixed order, whichever build has which path
        for p in paths:
            name = p.partition("@")[0]
            for k in plan.keys():
                figures[k].setdefault("%s at %dx: program CPU (%% of a core)" % (name, scale), [])
                figures[k].setdefault("%s at %dx: X server CPU (%% of a core)" % (name, scale), [])
    commands = []
    for order in (paths if r % 2 == 0 else paths[::-1] for r in range(rounds)):
        args = PY + [os.path.join(HERE, "present_stats.py"), plan.binary(first), "1", "%g" % seconds] + order
        out = run(args)
        if command_text(args) not in commands:
            commands.append(command_text(args))
        got = PRESENT_ROUND.findall(out)
        if len(got) != 2 * len(paths):
            raise RuntimeError("not every path's round in:\n" + out)
        for path, scale, game, x in got:
            name = path.partition("@")[0]
            plan.add(figures, key_of[path], [("%s at %sx: program CPU (%% of a core)" % (name, scale), float(game)),
                                             ("%s at %sx: X server CPU (%% of a core)" % (name, scale), float(x))])
    return figures, commands, rounds_text(rounds), (
        "%g s of play at each scale by each path in turn, each game on an Xvfb of its own, the CPU of "
        "the program and of its X server from /proc over the play; x11 is the program's own path "
        "(shared memory, the server scaling), renderer SDL's (a streaming texture SDL scales); the "
        "baseline has only its own path; the paths' order reversed every other round" % seconds)


class Skip(Exception):
    pass


def music(plan):
    """What the music rendered ahead weighs: the entries the install and the .deb carry (the
    build's music-* files, which the install takes whole), and the .deb cpack makes of the build."""
    need("cpack", "dpkg-deb")
    figures, commands = {}, []
    for k in plan.keys():
        build = plan.folder(k)
        entries = sorted(glob.glob(os.path.join(build, "music-*.*")))
        entries = [e for e in entries if not e.endswith(".stamp")]
        if not entries:
            raise Skip("%s holds no music rendered ahead (no sound font at its build)" % rel(build))
        sizes = [os.path.getsize(e) for e in entries]
        with tempfile.TemporaryDirectory() as tmp:
            args = ["cpack", "-G", "DEB", "-B", tmp]
            subprocess.run(args, cwd=build, capture_output=True, text=True, check=True)
            debs = glob.glob(os.path.join(tmp, "*.deb"))
            if len(debs) != 1:
                raise RuntimeError("cpack made %d .deb files in %s" % (len(debs), build))
            deb = os.path.getsize(debs[0])
        commands.append("(cd %s && cpack -G DEB -B TMP); du -b %s/music-*" % (rel(build), rel(build)))
        plan.add(figures, k, [("entries rendered ahead", len(entries)),
                              ("the entries, installed (MB)", sum(sizes) / 1e6),
                              ("the largest entry (MB)", max(sizes) / 1e6),
                              ("the .deb (MB)", deb / 1e6)])
    return figures, commands, "one build of each", (
        "sizes in bytes / 10^6 of the files the install copies (`music-*` beside the program) "
        "and of the package cpack makes of the same build")


def need(*tools):
    missing = [t for t in tools if not shutil.which(t)]
    if missing:
        raise Skip("needs %s, not installed here (`bash scripts/setup.sh test` installs it)"
                   % ", ".join(missing))


MEASUREMENTS = [
    ("tick", "The frame tick (`bench_tick`)", tick),
    ("headless", "The headless run (`headless_stats.py`)", headless),
    ("startup", "Start-up to the first picture (`startup_stats.py`)", startup),
    ("window", "The window: CPU on the menus and in play (`window_stats.py`)", window),
    ("pacing", "Tick pacing (`pacing_stats.py`)", pacing),
    ("render-pacing", "Tick pacing while the music renders (`pacing_stats.py --first-renders`)", render_pacing),
    ("memory", "Memory and CPU of a first run (`memory_stats.py`)", memory),
    ("present", "The present paths: CPU of the program and of the X server (`present_stats.py`)", present),
    ("replay-memory", "A replay's memory against its record's length (`replay_memory.py`)", replay_memory),
    ("watching", "The replays screen and seeking (`bench_replays`, `bench_watch`)", watching),
    ("music", "The music rendered ahead: the install and the .deb (`cpack`)", music),
    ("export", "A record exported as a video (`export_stats.py`)", export),
]


def fmt_for(values):
    values = [v for v in values if v is not None]
    top = max((abs(v) for v in values), default=0)
    if top >= 1000 or all(v == int(v) for v in values):
        return "%.0f"
    return "%.1f" if top >= 10 else "%.2f" if top >= 0.5 else "%.3f"


def table(plan, title, result, began, ended, started_at, elapsed):
    figures, commands, count, note = result
    keys = [k for k, _ in plan.builds]
    lines = ["## " + title, ""]
    lines.append("| figure | " + " | ".join("%s: min / median / max" % k for k in keys) + " |")
    lines.append("|---|" + "---|" * len(keys))
    names = list(dict.fromkeys(n for k in keys for n in figures.get(k, {})))
    for name in names:
        values = [v for k in keys for v in figures[k].get(name, [])]
        fmt = fmt_for(values)
        lines.append("| %s | %s |" % (name, " | ".join(spread(figures[k].get(name, []), fmt) for k in keys)))
    lines.append("")
    lines.append("%s, %s; %s, %.0f s in all; load average %s before, %s after."
                 % (started_at, note, count, elapsed, began, ended))
    lines.append("")
    lines.append("; ".join("%s: `%s`, built from %s" % (k, rel(b), commit_of(b)) for k, b in plan.builds) + ".")
    lines.append("")
    for c in commands:
        lines.append("    " + c)
    lines.append("")
    return lines


WRITTEN_BY = ("Written by one command, which writes this file again (`--quick` for fewer rounds, `--only NAME` "
              "for one part: %s; with `--merge`, the parts run replace theirs here and the rest stay):")


def merged(text, parts):
    """The file's text with each part's table in place of the table under the same title, or
    after the parts that come before it; the heading kept, with the parts' names added to its list."""
    head, sections = [], []  # sections: [title line, its lines]
    for line in text.rstrip("\n").split("\n"):
        if line.startswith("## "):
            sections.append([line, [line]])
        elif sections:
            sections[-1][1].append(line)
        else:
            head.append(line)
    for i, line in enumerate(head):
        listed = re.search(r"for one part: ([^;)]*)", line) if line.startswith("Written by") else None
        if listed:
            # Names of parts this copy of the script does not know stay where they were.
            names = [n.strip() for n in listed.group(1).split(",")]
            known = [n for n, _, _ in MEASUREMENTS]
            for k, n in enumerate(known):
                if n not in names:
                    before = [names.index(m) for m in known[:k] if m in names]
                    names.insert(before[-1] + 1 if before else len(names), n)
            head[i] = WRITTEN_BY % ", ".join(names)
    rank = {"## " + title: i for i, (_, title, _) in enumerate(MEASUREMENTS)}
    for lines in parts:
        at = [i for i, (title, _) in enumerate(sections) if title == lines[0]]
        if at:
            sections[at[0]][1] = lines
            continue
        mine = rank.get(lines[0], len(rank))
        after = [i for i, (title, _) in enumerate(sections) if rank.get(title, mine) < mine]
        sections.insert(after[-1] + 1 if after else len(sections), [lines[0], lines])
    doc = head
    for _, lines in sections:
        # One empty line between tables, whatever the file had.
        while doc and doc[-1] == "":
            doc = doc[:-1]
        doc = doc + [""] + lines
    return doc


def main(argv):
    args = argv[1:]
    quick, merging = "--quick" in args, "--merge" in args
    args = [a for a in args if a not in ("--quick", "--merge")]
    only, out = None, None
    for flag in ("--only", "--out"):
        if flag in args:
            i = args.index(flag)
            if i + 1 >= len(args):
                sys.exit("%s needs a value" % flag)
            value = args[i + 1]
            del args[i:i + 2]
            if flag == "--only":
                only = value.split(",")
            else:
                out = value
    if not 1 <= len(args) <= 2 or any(a.startswith("--") for a in args):
        sys.exit(__doc__)
    names = [n for n, _, _ in MEASUREMENTS]
    for n in only or []:
        if n not in names:
            sys.exit("no measurement %s; there are: %s" % (n, ", ".join(names)))
    if out is None and (only is None or merging):
        out = os.path.join(HERE, "README.md")
    builds = [(k, os.path.abspath(a)) for k, a in zip(("new", "old"), args)]
    for _, b in builds:
        if not os.access(os.path.join(b, "type5806"), os.X_OK):
            sys.exit("%s holds no type5806 program" % b)
    plan = Plan(builds, quick)
    started = datetime.datetime.now(datetime.timezone.utc)
    again = command_text(PY + [os.path.join(HERE, "report.py")] + argv[1:])
    doc = ["# Measurements", "", WRITTEN_BY % ", ".join(names), "",
           "    " + again, "",
           "Generated %s on %s CPUs (`nproc`), load average %s at the start." % (
               started.strftime("%Y-%m-%d %H:%M UTC"), len(os.sched_getaffinity(0)), load()), ""]
    for k, b in builds:
        doc.append("- **%s**: `%s`, built from %s" % (k, rel(b), commit_of(b)))
    doc += ["", "Each figure is min / median / max over the rounds (or the runs, where a script takes its "
            "programs in turn run by run). Compare a row's columns, taken together on the same machine, "
            "rather than figures across tables.", ""]
    print("\n".join(doc), flush=True)
    parts = []
    for name, title, measure in MEASUREMENTS:
        if only and name not in only:
            continue
        began, t0 = load(), datetime.datetime.now(datetime.timezone.utc)
        try:
            result = measure(plan)
            lines = table(plan, title, result, began, load(), t0.strftime("%Y-%m-%d %H:%M UTC"),
                          (datetime.datetime.now(datetime.timezone.utc) - t0).total_seconds())
        except Skip as e:
            lines = ["## " + title, "", "Skipped: %s." % e, ""]
        except RuntimeError as e:
            lines = ["## " + title, "", "Failed, no figures: %s" % str(e).splitlines()[0], ""]
            print(str(e), file=sys.stderr)
        print("\n".join(lines), flush=True)
        doc += lines
        parts.append(lines)
    if out and merging and os.path.exists(out):
        with open(out) as f:
            doc = merged(f.read(), parts)
    if out:
        with open(out, "w") as f:
            f.write("\n".join(doc).rstrip("\n") + "\n")
        print("wrote %s" % rel(os.path.abspath(out)), file=sys.stderr)


if __name__ == "__main__":
    main(sys.argv)
