"""The sound through a real PulseAudio server (a null sink, started here with a runtime folder of
its own): the effect's delay and the CPU the sound costs, at each buffer size; and the start-up
with no sound device at all.

    python3 bench/sound_stats.py delay BUILD [COUNT] [FRAMES...]
    python3 bench/sound_stats.py cpu BUILD/type5806 [ROUNDS] [MENUS_S] [PLAY_S] [FRAMES...]
    python3 bench/sound_stats.py startup BUILD/type5806 [RUNS] [OTHER/type5806...]

delay:   BUILD/bench/sound_delay at each buffer size (2048 1024 512 256 unless given), COUNT
         effects each (60): from the call to the first loud frame captured from the sink's
         monitor, min / median / max in ms.
cpu:     the program through the server with `[sound] buffer = FRAMES` (2048 and 512 unless
         given), in turn round by round (3 rounds): the title and the table left to themselves
         for MENUS_S seconds (20), then games played with keys for PLAY_S seconds (30); --stats's
         CPU share of a core outside play and in play, min / median / max over the rounds.
startup: each program RUNS times (9), in turn, with no sound server and SDL choosing its audio
         driver itself (on a machine without a sound card: none opens): --stats's time to the
         first picture, min / median / max, and the program's own line about the sound.
"""
import os
import re
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
sys.path.insert(0, HERE)
from harness import Case, Game, Suite, install_signal_handlers  # noqa: E402
from cases import SoundServer  # noqa: E402
import window_stats  # noqa: E402


def spread(values, unit=""):
    return "min %s / median %s / max %s%s" % (_f(min(values)), _f(statistics.median(values)), _f(max(values)), unit)


def _f(v):
    return "%.2f" % v if isinstance(v, float) else str(v)


def delay(build, count=60, sizes=(2048, 1024, 512, 256)):
    binary = os.path.join(build, "bench", "sound_delay")
    suite = Suite(os.path.join(build, "type5806"), os.path.join(build, "sound-stats"))
    with Case(suite, "sound-delay", 600) as c:
        server = SoundServer(c)
        server.start()
        server.pactl("set-default-source", "t5.monitor")
        env = dict(server.env, SDL_AUDIODRIVER="pulseaudio", TMPDIR=c.dir)
        print("the effect's delay through PulseAudio's null sink, %d effects a size (load average %s):"
              % (count, window_stats.load()))
        for frames in sizes:
            r = subprocess.run([binary, str(frames), str(count)], env=env, capture_output=True, timeout=300)
            if r.returncode != 0:
                sys.exit("sound_delay %d failed: %s" % (frames, r.stderr.decode(errors="replace")))
            ms = [float(v) for v in r.stdout.split()]
            print("  buffer %5d frames: %s" % (frames, spread(ms, " ms")))


def settings(c, frames):
    folder = os.path.join(c.env["XDG_CONFIG_HOME"], "type5806")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "settings.ini"), "w") as f:
        f.write("[sound]\nbuffer = %d\n" % frames)


USE = re.compile(r"stats: play ([\d.]+) s, cpu ([\d.]+)% of a core.*; outside play ([\d.]+) s, cpu ([\d.]+)% of a core")


def one_round(suite, frames, menus_s, play_s, i):
    with Case(suite, "sound-cpu-%d-%d" % (frames, i), int(menus_s + play_s) + 120) as c:
        settings(c, frames)
        server = SoundServer(c)
        server.start()
        g = server.game(c.folder(), "--stats")
        g.wait_caption("TYPE-5806", timeout=20)
        time.sleep(menus_s)
        window_stats.drive(c, g, play_s, lambda begin: None)
        window_stats.quit_game(c, g)
        for line in g.stderr().splitlines():
            m = USE.search(line)
            if m:
                return float(m.group(4)), float(m.group(2))
    sys.exit("no CPU figures from --stats at %d frames" % frames)


def cpu(binary, rounds=3, menus_s=20.0, play_s=30.0, sizes=(2048, 512)):
    suite = Suite(binary, os.path.join(os.path.dirname(os.path.abspath(binary)), "sound-stats"))
    began = window_stats.load()
    got = {f: ([], []) for f in sizes}
    for i in range(rounds):
        for frames in sizes:
            menus, play = one_round(suite, frames, menus_s, play_s, i)
            got[frames][0].append(menus)
            got[frames][1].append(play)
    print("CPU through PulseAudio, %d rounds of %.0f s on the menus and %.0f s of play (load average %s before, %s after):"
          % (rounds, menus_s, play_s, began, window_stats.load()))
    for frames in sizes:
        print("  buffer %5d frames: menus %s; play %s" % (frames, spread(got[frames][0], " %"), spread(got[frames][1], " %")))


FIRST = re.compile(r"first picture (\d+) ms after start")


def silent_game(c, env):
    out, err = os.path.join(c.dir, "game.out"), os.path.join(c.dir, "game.err")
    rec = os.path.join(c.dir, "game.rec")
    folder = c.folder()
    p = c.spawn([c.suite.binary, "--folder", folder, "--record", rec, "--stats"], stdout=out, stderr=err, env=env)
    c.games.append(Game(c, p, folder, None, out, err, rec))
    return c.games[-1]


def startup(binaries, runs=9):
    suites = [Suite(b, os.path.join(os.path.dirname(os.path.abspath(b)), "sound-stats")) for b in binaries]
    took = [[] for _ in binaries]
    said = [set() for _ in binaries]
    began = window_stats.load()
    for i in range(runs):
        for k, suite in enumerate(suites):
            with Case(suite, "sound-startup-%d-%d" % (k, i), 60) as c:
                # No server to find, whatever the machine runs: a runtime folder with none in it.
                env = dict(c.env, PULSE_SERVER="unix:" + os.path.join(c.dir, "none"), XDG_RUNTIME_DIR=c.dir)
                env.pop("SDL_AUDIODRIVER", None)
                g = silent_game(c, env)
                g.wait_caption("TYPE-5806", timeout=20)
                window_stats.quit_game(c, g)
                for line in g.stderr().splitlines():
                    m = FIRST.search(line)
                    if m:
                        took[k].append(int(m.group(1)))
                    if line.startswith("type5806:"):
                        said[k].add(line)
    print("start-up to the first picture with no sound device, %d runs each (load average %s before, %s after):"
          % (runs, began, window_stats.load()))
    for k, b in enumerate(binaries):
        print("  %s: %s; it says: %s" % (b, spread(took[k], " ms"), " | ".join(sorted(said[k])) or "nothing of its own"))


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__)
    install_signal_handlers()
    what, first, rest = argv[1], argv[2], argv[3:]
    if what == "delay":
        count = int(rest[0]) if rest else 60
        sizes = [int(v) for v in rest[1:]] or [2048, 1024, 512, 256]
        delay(first, count, sizes)
    elif what == "cpu":
        nums = [float(v) for v in rest]
        rounds = int(nums[0]) if nums else 3
        menus_s = nums[1] if len(nums) > 1 else 20.0
        play_s = nums[2] if len(nums) > 2 else 30.0
        sizes = [int(v) for v in nums[3:]] or [2048, 512]
        cpu(first, rounds, menus_s, play_s, sizes)
    elif what == "startup":
        runs = int(rest[0]) if rest and rest[0].isdigit() else 9
        others = rest[1:] if rest and rest[0].isdigit() else rest
        startup([first] + others, runs)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
