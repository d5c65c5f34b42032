"""The window suite's harness: an X server per case, the real program in it, keys through the
X test extension, screenshots, the disk audio driver's output and the files left on disk.

Every process a case starts is recorded by its id and ended, with its process group, when the
case ends, however it ends; children also die with the harness itself (PR_SET_PDEATHSIG).
"""
import array
import ctypes
import ctypes.util
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
XWM = os.path.join(HERE, "xwm.py")
ASSETS = ("my.bmp", "zako.bmp", "boss.bmp", "op.mid", "bgm.mid", "boss.mid", "Bak1.wav")
SCREEN_W, SCREEN_H = 1024, 768
GAME_CAPTIONS = ("Shoot", "TYPE-5806", "TYPE-5806 -Pause", "Type-5806 -Pause", "TYPE-5806 Practice",
                 "TYPE-5806 Practice -Pause")
CLIENT_W, CLIENT_H = 384, 250

# What the disk driver writes: the mixer's device as the program opens it.
AUDIO_RATE, AUDIO_CHANNELS, AUDIO_BYTES = 44100, 2, 2
AUDIO_FRAME = AUDIO_CHANNELS * AUDIO_BYTES

_libc = ctypes.CDLL(None, use_errno=True)


def _die_with_parent():
    _libc.prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def _terminate(signum, _frame):
    raise SystemExit("stopped by signal %d" % signum)


# ---------------------------------------------------------------------------------------------
# Images

class Image:
    """An RGB picture held as bytes, rows top to bottom."""

    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, bytes(data)

    @staticmethod
    def from_ppm(raw):
        fields, pos = [], 0
        while len(fields) < 4:
            while raw[pos:pos + 1].isspace():
                pos += 1
            if raw[pos:pos + 1] == b"#":
                pos = raw.index(b"\n", pos) + 1
                continue
            end = pos
            while not raw[end:end + 1].isspace():
                end += 1
            fields.append(raw[pos:end])
            pos = end
        check(fields[0] == b"P6" and fields[3] == b"255", "unexpected picture format %r" % fields)
        w, h = int(fields[1]), int(fields[2])
        data = raw[pos + 1:pos + 1 + 3 * w * h]
        check(len(data) == 3 * w * h, "short picture data")
        return Image(w, h, data)

    @staticmethod
    def load(path):
        return Image.from_ppm(run(["convert", path, "-depth", "8", "ppm:-"], capture=True).stdout)

    def save_png(self, path):
        ppm = b"P6\n%d %d\n255\n" % (self.width, self.height) + self.data
        run(["convert", "ppm:-", path], stdin=ppm)

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return self.data[i], self.data[i + 1], self.data[i + 2]

    def crop(self, box):
        x0, y0, x1, y1 = box
        rows = [self.data[3 * (y * self.width + x0):3 * (y * self.width + x1)] for y in range(y0, y1)]
        return Image(x1 - x0, y1 - y0, b"".join(rows))

    def differing(self, other, tolerance=48):
        """Pixels whose largest channel difference exceeds tolerance."""
        check((self.width, self.height) == (other.width, other.height),
              "pictures of different sizes %dx%d and %dx%d" % (self.width, self.height, other.width, other.height))
        a, b = self.data, other.data
        n = 0
        for i in range(0, len(a), 3):
            if (abs(a[i] - b[i]) > tolerance or abs(a[i + 1] - b[i + 1]) > tolerance
                    or abs(a[i + 2] - b[i + 2]) > tolerance):
                n += 1
        return n

    def near(self, colour, box, tolerance=40):
        """Positions in box whose pixel lies within tolerance (per channel) of colour."""
        r0, g0, b0 = colour
        x0, y0, x1, y1 = box
        out = set()
        for y in range(max(0, y0), min(self.height, y1)):
            row = 3 * y * self.width
            for x in range(max(0, x0), min(self.width, x1)):
                i = row + 3 * x
                d = self.data
                if abs(d[i] - r0) <= tolerance and abs(d[i + 1] - g0) <= tolerance and abs(d[i + 2] - b0) <= tolerance:
                    out.add((x, y))
        return out


def find_sprite(picture, mask, shot, xs, ys, scale=2):
    """Best place (x, y, mismatch fraction) of a masked sprite, drawn doubled, in shot."""
    opaque = [(x, y, picture.pixel(x, y)) for y in range(mask.height) for x in range(mask.width)
              if mask.pixel(x, y) == (0, 0, 0)]
    check(opaque, "the sprite has no opaque pixel")
    best = None
    for top in ys:
        for left in xs:
            bad = 0
            for x, y, (r, g, b) in opaque:
                sx, sy = left + scale * x, top + scale * y
                if not (0 <= sx < shot.width and 0 <= sy < shot.height):
                    bad += 1
                    continue
                sr, sg, sb = shot.pixel(sx, sy)
                if abs(sr - r) > 24 or abs(sg - g) > 24 or abs(sb - b) > 24:
                    bad += 1
            if best is None or bad < best[2]:
                best = (left, top, bad)
    return best[0], best[1], best[2] / len(opaque)


# ---------------------------------------------------------------------------------------------
# Sound

def read_samples(path, start, end):
    """Signed 16-bit samples of the disk driver's file between two byte offsets."""
    start -= start % AUDIO_FRAME
    end -= end % AUDIO_FRAME
    with open(path, "rb") as f:
        f.seek(start)
        raw = f.read(max(0, end - start))
    raw = raw[:len(raw) - len(raw) % 2]
    samples = array.array("h")
    samples.frombytes(raw)
    if sys.byteorder == "big":
        samples.byteswap()
    return samples


def loudness(samples, window_ms=100):
    """Root mean square of each window of window_ms, in sample units (full scale 32767)."""
    step = AUDIO_RATE * AUDIO_CHANNELS * window_ms // 1000
    out = []
    for i in range(0, len(samples) - step + 1, step):
        chunk = samples[i:i + step]
        out.append((sum(s * s for s in chunk) / len(chunk)) ** 0.5)
    return out


def seconds_of(nbytes):
    return nbytes / (AUDIO_RATE * AUDIO_FRAME)


# ---------------------------------------------------------------------------------------------
# Processes

def run(args, capture=False, stdin=None, timeout=20, env=None, check_rc=True):
    r = subprocess.run(args, input=stdin, stdout=subprocess.PIPE if capture else subprocess.DEVNULL,
                       stderr=subprocess.PIPE, timeout=timeout, env=env, preexec_fn=_die_with_parent)
    if check_rc and r.returncode != 0:
        raise Failure("%s failed (%d): %s" % (" ".join(args), r.returncode, r.stderr.decode(errors="replace").strip()))
    return r


# A deadline only matters when what is waited for never comes; a busy machine (every core
# taken, the other tests beside) may be many times slower than a quiet one.
PATIENCE = 10


def wait_for(predicate, timeout, what, interval=0.05):
    deadline = time.monotonic() + timeout * PATIENCE
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("waited %.1f s for %s" % (timeout * PATIENCE, what))
        time.sleep(interval)


def settles(attempt, timeout, interval=0.1):
    """Runs attempt() until it raises no Failure: a picture that is checked right after a
    resize or a key may not be redrawn yet on a busy machine. The last failure is raised."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            return attempt()
        except Failure:
            if time.monotonic() > deadline:
                raise
        time.sleep(interval)


# ---------------------------------------------------------------------------------------------
# The program's record

# The game's names of the keys the cases press, as the record writes them (platform/input/keys.cpp).
# The window's own keys (F11, F12, the volume keys, BackSpace for the mute) never reach the game.
RECORD_KEYS = {"space": "Space", "Return": "Enter", "Escape": "Esc", "Up": "Up", "Down": "Down",
               "Left": "Left", "Right": "Right", "shift": "Shift"}
RECORD_KEYS.update({"F%d" % n: "F%d" % n for n in range(1, 11)})


class Record:
    """The program's --record file as it grows (its format is in replay/record.cpp): one line per
    outside event, written and flushed before the event runs, and one letter per timer firing
    on the timers lines (1 the game's tick, 2 the combo, D the attract cycle). It is the game's
    own account of what it has seen and done, so the cases wait on it rather than on the clock."""

    def __init__(self, path):
        self.path = path

    def lines(self):
        """Its lines so far; the last may be a timers line still being written."""
        return Case.read(self.path).split("\n")

    def count(self, pattern, lines=None):
        rx = re.compile(pattern)
        return sum(1 for l in (lines if lines is not None else self.lines()) if rx.fullmatch(l))

    def last(self, pattern, lines=None):
        """The index of the last line like pattern, or -1."""
        rx = re.compile(pattern)
        lines = lines if lines is not None else self.lines()
        for i in range(len(lines) - 1, -1, -1):
            if rx.fullmatch(lines[i]):
                return i
        return -1

    def firings(self, code, start=0, end=None, lines=None):
        """How often the timer of this code fired between two line indexes."""
        lines = lines if lines is not None else self.lines()
        return sum(l.count(code, 7) for l in lines[start:end] if l.startswith("timers "))

    def ended(self, lines=None):
        return "end" in (lines if lines is not None else self.lines())


class Suite:
    def __init__(self, binary, artifacts):
        self.binary = os.path.abspath(binary)
        self.build_dir = os.path.dirname(self.binary)
        self.artifacts = artifacts
        os.makedirs(artifacts, exist_ok=True)
        self.started = []  # every pid any case started, checked at the very end
        # Every process this run starts inherits the mark, so that the check at the end counts
        # only ours: on a busy machine another test's process group may take a number we used.
        self.mark = "%d-%d" % (os.getpid(), time.time_ns())
        os.environ["T5_E2E_RUN"] = self.mark
        missing = [a for a in ASSETS if not os.path.isfile(os.path.join(self.build_dir, a))]
        check(not missing, "the build has no %s beside %s" % (", ".join(missing), self.binary))


class Game:
    """One run of the real program in the case's X server."""

    def __init__(self, case, proc, folder, audio, out, err, record=None):
        self.case, self.proc, self.folder = case, proc, folder
        self.audio, self.out, self.err = audio, out, err
        self.record = Record(record) if record else None
        self.managed = None  # the window, when a window manager has reparented it

    @property
    def pid(self):
        return self.proc.pid

    def alive(self):
        return self.proc.poll() is None

    def wait_exit(self, timeout):
        try:
            return self.proc.wait(timeout=timeout * PATIENCE)
        except subprocess.TimeoutExpired:
            raise Failure("the program (pid %d) did not end within %.0f s" % (self.pid, timeout * PATIENCE))

    def stderr(self):
        with open(self.err, encoding="utf-8", errors="replace") as f:
            return f.read()

    def audio_pos(self):
        try:
            return os.path.getsize(self.audio)
        except OSError:
            return 0

    # Windows of this process that are mapped, as (id, caption).
    def windows(self):
        return [(w, name) for w, mapped, pid, name in self.case.list_windows() if mapped and pid == self.pid]

    def window(self, timeout=10, mapped=True):
        """The game's own window (the one whose caption is one of the game's), waiting for it."""
        if self.managed:
            return self.managed

        def find():
            for w, is_mapped, pid, name in self.case.list_windows():
                if pid == self.pid and (is_mapped or not mapped) and name in GAME_CAPTIONS:
                    return w
            check(self.alive(), "the program ended (status %s): %s" % (self.proc.poll(), self.stderr().strip()))
            return None
        return wait_for(find, timeout, "the game window")

    def dialog(self, title, timeout=5):
        def find():
            for w, name in self.windows():
                if name == title:
                    return w
            check(self.alive(), "the program ended (status %s)" % self.proc.poll())
            return None
        return wait_for(find, timeout, "a window with the title %r" % title)

    def caption(self, mapped=True):
        if self.managed:
            r = run(["xdotool", "getwindowname", str(self.managed)], capture=True, env=self.case.env, check_rc=False)
            return r.stdout.decode("utf-8", errors="replace").strip()
        return self.case.caption(self.window(mapped=mapped))

    def wait_caption(self, expected, timeout=3):
        return wait_for(lambda: self.caption() == expected, timeout,
                        "the caption %r (it is %r)" % (expected, self.caption()))

    def focus(self):
        """The game's window focused; through the window manager when there is one."""
        w = self.window()
        self.case.xdo("windowactivate" if self.managed else "windowfocus", "--sync", str(w))
        return w

    # -- what the record tells --------------------------------------------------------------
    def seen(self, pattern, count=1, timeout=5, lines=None):
        """Waits until the record holds count lines like pattern; returns the lines then."""
        def holds():
            got = self.record.lines()
            if self.record.count(pattern, got) >= count:
                return got
            check(self.alive(), "the program ended (status %s) before it recorded %r" % (self.proc.poll(), pattern))
            return None
        return wait_for(holds, timeout, "the record to hold %r %d times" % (pattern, count))

    def ticks(self):
        """The game's ticks so far: Timer1's firings in the record."""
        return self.record.firings("1")

    def wait_ticks(self, n, timeout=5):
        """Waits until the game has ticked n more times: time passing as the game counts it."""
        goal = self.ticks() + n
        def ticked():
            check(self.alive(), "the program ended (status %s)" % self.proc.poll())
            return self.ticks() >= goal
        wait_for(ticked, timeout, "%d ticks of the game (it is at %d of %d)" % (n, self.ticks(), goal))

    def sync(self, timeout=5):
        """Returns once the program has handled every key sent before: a Shift is pressed, whose
        release the game always hears (the input dialog passes releases on), and the record holds
        it. The record's lines then (or, when the program ended meanwhile, None)."""
        before = self.record.count("up Shift")
        self.case.xdo("key", "--delay", "0", "shift")

        def handled():
            got = self.record.lines()
            if self.record.count("up Shift", got) > before:
                return got
            if not self.alive() or self.record.ended(got):
                return "ended"
            return None
        got = wait_for(handled, timeout, "the program to handle the keys sent")
        return None if got == "ended" else got

    def _press(self, key):
        """One key pressed and released to the focus, and the index of the record's line of its
        press once the game has handled it (None for a key the game never sees, or when the key
        ended the program). A key the game does not see (one pressed as the focus comes back
        from a dialog can be lost on a busy machine) is pressed again."""
        name = RECORD_KEYS.get(key)
        for _ in range(3):
            before = self.record.count("down " + name) if name else 0
            self.case.xdo("key", "--delay", "0", key)
            lines = self.sync()
            if not name or lines is None:
                return None
            if self.record.count("down " + name, lines) > before:
                return self.record.last("down " + name, lines)
        raise Failure("the game did not see %s pressed three times" % key)

    def key(self, *keys):
        """Presses and releases each key in turn, with the game's window focused, each handled
        before the next; returns the record's line of the last one's press (see _press)."""
        self.focus()
        line = None
        for k in keys:
            line = self._press(k)
        return line

    def type_into(self, window, *keys, text=None):
        """Keys, then text, to one of the program's windows (a dialog), focused first; each key
        handled before the next, and the text too before this returns."""
        self.case.xdo("windowfocus", "--sync", str(window))
        for k in keys:
            self.case.xdo("key", "--delay", "0", k)
            self.sync()
        if text:
            self.case.xdo("type", "--delay", "60", text)
            self.sync()

    def key_to(self, window, key):
        """A key pressed and released with the window made active through the window manager,
        handled before this returns."""
        self.case.xdo("windowactivate", "--sync", str(window))
        return self._press(key)

    def hold(self, key, until, timeout, what):
        """Holds the key down until until() is true."""
        self.focus()
        self.case.xdo("keydown", key)
        try:
            return wait_for(until, timeout, what)
        finally:
            self.case.xdo("keyup", key)

    def shot(self, name):
        return self.case.screenshot(self.window(), name)


class Case:
    """One end-to-end case: its own X server, folders and processes, all gone when it ends."""

    def __init__(self, suite, name, bound, window_manager=False, screen=(SCREEN_W, SCREEN_H), shared_memory=True,
                 depth=24):
        self.suite, self.name, self.bound = suite, name, bound
        self.screen, self.depth = screen, depth
        self.shared_memory = shared_memory  # False: a server without MIT-SHM, as over ssh -X
        self.window_manager = window_manager
        self.procs = []
        self.games = []
        self.files = []
        self.dir = None
        self.display = None
        self.wm_log = None

    # -- set-up and tear-down -------------------------------------------------------------
    def __enter__(self):
        self.dir = tempfile.mkdtemp(prefix="t5e2e-%s-" % self.name)

        def out_of_time(_signum, _frame):
            raise Failure("the case ran past its bound of %d s" % (self.bound * PATIENCE))
        signal.signal(signal.SIGALRM, out_of_time)
        signal.alarm(self.bound * PATIENCE)
        self.display = self._start_x()
        self.env = dict(os.environ, DISPLAY=self.display, LC_ALL="C.UTF-8")
        self.env.pop("XAUTHORITY", None)
        # The player's settings and pictures stay in the case's folder.
        self.env["XDG_CONFIG_HOME"] = os.path.join(self.dir, "config")
        self.env["XDG_PICTURES_DIR"] = os.path.join(self.dir, "pictures")
        if self.window_manager == "openbox":
            # A real window manager: frames, focus, fullscreen and resizing as a desktop has them.
            self.spawn(["openbox", "--sm-disable"], stderr=os.path.join(self.dir, "openbox.log"),
                       env=dict(self.env, HOME=self.dir))
            wait_for(lambda: b"window id" in run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture=True,
                                                 env=self.env, check_rc=False).stdout, 10, "openbox")
        elif self.window_manager == "fluxbox":
            # A manager that maps its frame after the window, as the suite's frame mode does.
            self.spawn(["fluxbox"], stderr=os.path.join(self.dir, "fluxbox.log"), env=dict(self.env, HOME=self.dir))
            wait_for(lambda: b"window id" in run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture=True,
                                                 env=self.env, check_rc=False).stdout, 10, "fluxbox")
        elif self.window_manager == "i3":
            # A tiling manager, which leaves fullscreen when another window opens; a config of its
            # own, so that it neither asks for one nor starts a bar.
            config = os.path.join(self.dir, "i3.config")
            with open(config, "w") as f:
                f.write("# i3 config file (v4)\nfocus_follows_mouse no\n")
            self.spawn(["i3", "-c", config], stderr=os.path.join(self.dir, "i3.log"), env=dict(self.env, HOME=self.dir))
            wait_for(lambda: b"window id" in run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture=True,
                                                 env=self.env, check_rc=False).stdout, 10, "i3")
        elif self.window_manager:
            self.wm_log = os.path.join(self.dir, "wm.log")
            mode = "frame" if self.window_manager == "frame" else "manage"
            self.spawn([sys.executable, XWM, mode], stdout=self.wm_log)
            wait_for(lambda: "ready" in self.read(self.wm_log), 5, "the window manager")
        return self

    def __exit__(self, kind, _value, _trace):
        signal.alarm(0)
        self.stop_all()
        said = [(os.path.basename(g.err), g.stderr().splitlines()) for g in self.games]
        for f in self.files:
            f.close()
        shutil.rmtree(self.dir, ignore_errors=True)
        if kind is not None:
            for name, lines in said:  # what the program said is the first thing to read on a failure
                lines = [l for l in lines if "disk i/o audio" not in l and "Writing to file" not in l]
                for line in lines[-5:]:
                    print("     %s says: %s" % (name, line), flush=True)
            return False
        for name, lines in said:  # a sanitizer's report that did not stop the program
            report = [l for l in lines if "runtime error:" in l or "Sanitizer" in l]
            check(not report, "%s: %s" % (name, report[0] if report else ""))
        return False

    def _start_x(self):
        # -displayfd lets the server take the first free display itself (it checks the lock
        # files and sockets under /tmp), so cases running side by side never collide.
        r, w = os.pipe()
        log = open(os.path.join(self.dir, "xvfb.log"), "wb")
        self.files.append(log)
        without = [] if self.shared_memory else ["-extension", "MIT-SHM"]
        p = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "%dx%dx%d" % (self.screen + (self.depth,)),
                              "-nolisten", "tcp", "-noreset"] + without, pass_fds=(w,), stdout=log, stderr=log,
                             start_new_session=True, preexec_fn=_die_with_parent)
        os.close(w)
        self._register(p)
        number = b""
        deadline = time.monotonic() + 10
        while not number.endswith(b"\n"):
            check(time.monotonic() < deadline and p.poll() is None, "Xvfb did not start")
            chunk = os.read(r, 16)
            if not chunk:
                break
            number += chunk
        os.close(r)
        check(number.strip().isdigit(), "Xvfb reported no display")
        return ":" + number.strip().decode()

    def kill_x(self, sig=signal.SIGKILL):
        """Ends the case's X server under the programs, as a crash or a session's end would."""
        x = self.procs[0]
        x.send_signal(sig)
        x.wait(timeout=5)

    def _register(self, p):
        self.procs.append(p)
        self.suite.started.append(p.pid)

    def spawn(self, args, stdout=None, stderr=None, env=None):
        out = open(stdout, "wb") if stdout else subprocess.DEVNULL
        err = open(stderr, "wb") if stderr else subprocess.DEVNULL
        for f in (out, err):
            if f is not subprocess.DEVNULL:
                self.files.append(f)
        p = subprocess.Popen(args, stdout=out, stderr=err, stdin=subprocess.DEVNULL, env=env or self.env,
                             start_new_session=True, preexec_fn=_die_with_parent)
        self._register(p)
        return p

    def stop(self, p):
        if p.poll() is None:
            try:
                os.killpg(p.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                p.wait(timeout=3)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait(timeout=3)
        # A child the program forked (SDL's message box runs in one) lives in its group.
        try:
            os.killpg(p.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass

    def stop_all(self):
        for p in reversed(self.procs):
            self.stop(p)

    # -- folders and files ----------------------------------------------------------------
    def folder(self, name="game", score_file=None, omit=()):
        path = os.path.join(self.dir, name)
        os.makedirs(path)
        for a in ASSETS:
            if a not in omit:
                shutil.copy(os.path.join(self.suite.build_dir, a), path)
        if score_file is not None:
            with open(os.path.join(path, "Shoot.Dat"), "wb") as f:
                f.write(score_file.encode())
        return path

    @staticmethod
    def read(path, binary=False):
        try:
            with open(path, "rb") as f:
                raw = f.read()
        except OSError:
            return b"" if binary else ""
        return raw if binary else raw.decode("utf-8", errors="replace")

    # -- the program ----------------------------------------------------------------------
    def game(self, folder, *args, tag="game", env=None, record=True):
        """The program on the folder, recording its run (unless record is False) to wait on."""
        audio = os.path.join(self.dir, tag + ".audio")
        out, err = os.path.join(self.dir, tag + ".out"), os.path.join(self.dir, tag + ".err")
        rec = os.path.join(self.dir, tag + ".rec") if record else None
        env = dict(self.env, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=audio, **(env or {}))
        args = ["--folder", folder] + (["--record", rec] if rec else []) + list(args)
        p = self.spawn([self.suite.binary] + args, stdout=out, stderr=err, env=env)
        self.games.append(Game(self, p, folder, audio, out, err, rec))
        return self.games[-1]

    def headless(self, folder, script, name):
        """Runs the same program headless; returns the screenshots the script named, by name."""
        shots = {}
        lines = []
        for line in script.strip().splitlines():
            line = line.strip()
            if line.startswith("screenshot "):
                key = line.split(None, 1)[1]
                shots[key] = os.path.join(self.dir, "%s-%s.bmp" % (name, key))
                line = "screenshot " + shots[key]
            lines.append(line)
        env = dict(os.environ, SDL_AUDIODRIVER="dummy")
        env.pop("DISPLAY", None)
        r = subprocess.run([self.suite.binary, "--headless", "--folder", folder], input="\n".join(lines).encode() + b"\n",
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60, env=env,
                           preexec_fn=_die_with_parent)
        check(r.returncode == 0, "the headless run failed (%d): %s" % (r.returncode, r.stderr.decode(errors="replace")))
        out = {}
        for key, path in shots.items():
            check(os.path.isfile(path), "the headless run wrote no screenshot %s" % key)
            out[key] = Image.load(path)
            out[key].save_png(os.path.join(self.suite.artifacts, "%s-%s-headless.png" % (self.name, key)))
        return out

    # -- the X server ---------------------------------------------------------------------
    def xdo(self, *args):
        return run(["xdotool"] + list(args), capture=True, env=self.env).stdout.decode()

    def list_windows(self):
        """Top-level windows as (id, mapped, pid, caption)."""
        out = run([sys.executable, XWM, "windows"], capture=True, env=self.env).stdout.decode("utf-8")
        rows = []
        for line in out.splitlines():
            if not line:
                continue
            wid, mapped, pid, name = (line.split(" ", 3) + [""])[:4]
            rows.append((int(wid, 16), mapped == "1", int(pid), name))
        return rows

    def window_named(self, title, timeout=5):
        """A mapped window with this caption, from any process (a forked message box has no pid)."""
        def find():
            for w, mapped, _pid, name in self.list_windows():
                if mapped and name == title:
                    return w
            return None
        return wait_for(find, timeout, "a window with the title %r" % title)

    def window_named_any(self, title):
        """A visible window with this caption anywhere in the tree (under a reparenting manager), or None."""
        r = run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % title], capture=True, env=self.env,
                check_rc=False)
        ids = r.stdout.decode().split()
        return int(ids[0]) if ids else None

    def caption(self, window):
        for w, _mapped, _pid, name in self.list_windows():
            if w == window:
                return name
        return None

    def geometry(self, window):
        """(left, top, width, height) of a window as xwininfo reports it."""
        out = run(["xwininfo", "-id", str(window)], capture=True, env=self.env).stdout.decode()
        values = {}
        for line in out.splitlines():
            if ":" in line:
                k, v = line.split(":", 1)
                values[k.strip()] = v.strip()
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                int(values["Width"]), int(values["Height"]))

    def screenshot(self, window, name):
        raw = run(["import", "-silent", "-window", str(window), "-depth", "8", "ppm:-"],
                  capture=True, env=self.env).stdout
        img = Image.from_ppm(raw)
        img.save_png(os.path.join(self.suite.artifacts, "%s-%s.png" % (self.name, name)))
        return img

    def close_request(self, window):
        run([sys.executable, XWM, "close", str(window)], env=self.env)

    def wm_events(self):
        return self.read(self.wm_log).splitlines() if self.wm_log else []


# ---------------------------------------------------------------------------------------------
# A lasting connection

def _load_xwm():
    if HERE not in sys.path:
        sys.path.insert(0, HERE)
    import xwm
    return xwm


class XConnection:
    """One connection to a case's X server, kept open: keys through the X test extension, focus
    and the list of windows, with no process started for each. For a driver that sends keys for
    minutes (the window statistics), so that it loads the machine it measures as little as it
    can; the cases themselves use xdotool and xwm.py, as a tester would."""

    def __init__(self, display):
        self.xwm = _load_xwm()
        X = self.X = self.xwm.X
        X.XCloseDisplay.argtypes = [ctypes.c_void_p]
        X.XStringToKeysym.restype = ctypes.c_ulong
        X.XStringToKeysym.argtypes = [ctypes.c_char_p]
        X.XKeysymToKeycode.restype = ctypes.c_ubyte
        X.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        X.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
        self.tst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
        self.tst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.d = X.XOpenDisplay(display.encode())
        check(self.d, "cannot open the display %s" % display)
        X.XSetErrorHandler(self.xwm.ignore_errors)  # windows come and go under us
        self.codes = {}

    def __enter__(self):
        return self

    def __exit__(self, *_exc):
        self.close()
        return False

    def close(self):
        # Before the case ends its X server: a call on a lost connection ends the process.
        if self.d:
            self.X.XCloseDisplay(self.d)
            self.d = None

    def _code(self, key):
        if key not in self.codes:
            sym = self.X.XStringToKeysym(key.encode())
            code = self.X.XKeysymToKeycode(self.d, sym) if sym else 0
            check(code, "no key %r on the keyboard" % key)
            self.codes[key] = code
        return self.codes[key]

    def key_event(self, key, down):
        """A key pressed or released (an X keysym name, as xdotool takes it), to the focus."""
        self.tst.XTestFakeKeyEvent(self.d, self._code(key), 1 if down else 0, 0)
        self.X.XFlush(self.d)

    def keydown(self, key):
        self.key_event(key, True)

    def keyup(self, key):
        self.key_event(key, False)

    def key(self, key):
        self.key_event(key, True)
        self.key_event(key, False)

    def focus(self, window):
        self.X.XSetInputFocus(self.d, window, 2, 0)  # RevertToParent, CurrentTime
        self.X.XSync(self.d, 0)

    def windows(self):
        """Top-level windows as (id, mapped, pid, caption), as Case.list_windows gives them."""
        X, xwm = self.X, self.xwm
        root, parent = xwm.Window(), xwm.Window()
        children, count = ctypes.POINTER(xwm.Window)(), ctypes.c_uint()
        X.XQueryTree(self.d, X.XDefaultRootWindow(self.d), ctypes.byref(root), ctypes.byref(parent),
                     ctypes.byref(children), ctypes.byref(count))
        net_wm_pid = xwm.atom(self.d, "_NET_WM_PID")
        rows = []
        for i in range(count.value):
            w = children[i]
            attrs = xwm.WindowAttributes()
            if not X.XGetWindowAttributes(self.d, w, ctypes.byref(attrs)):
                continue
            pid = xwm.property_of(self.d, w, net_wm_pid)
            pid = pid[1][0] if pid and pid[0] == 32 and pid[1] else 0
            rows.append((w, attrs.map_state == xwm.IS_VIEWABLE, pid, xwm.caption(self.d, w)))
        if children:
            X.XFree(children)
        return rows


def install_signal_handlers():
    signal.signal(signal.SIGTERM, _terminate)
    signal.signal(signal.SIGINT, _terminate)
    signal.signal(signal.SIGHUP, _terminate)


def marked(pid, mark):
    """The process carries this run's mark in its environment (or its environment is not ours
    to read, when it counts as ours)."""
    try:
        with open("/proc/%d/environ" % pid, "rb") as f:
            return ("T5_E2E_RUN=%s" % mark).encode() in f.read().split(b"\0")
    except PermissionError:
        return True
    except OSError:
        return False


def leftovers(pids, mark=None):
    """Processes still running in the process group of any of pids (each started as a leader)
    that this run started."""
    groups = set(pids)
    alive = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        state, pgrp = fields[0], int(fields[2])
        if pgrp in groups and state != "Z" and (mark is None or marked(int(entry), mark)):
            alive.append(int(entry))
    return alive
