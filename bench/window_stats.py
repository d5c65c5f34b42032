"""The window's own figures under Xvfb, from --stats: tick pacing, CPU time in play and on the
menus, start-up to the first picture, and memory.

    python3 bench/window_stats.py BUILD/type5806 [menus SECONDS] [play SECONDS]

menus: the title and the high-score table alternating by themselves (nobody plays).
play:  games at Speed 10 played with keys (steering, charging, the beam); a lost game goes on
       through the result screen and the table into the next one. --stats counts only the
       time between ticks of a game as play, so the menus in between do not dilute it.
Each run has its own X server on a free display, made by the window suite's harness.
"""
import os
import random
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness import GAME_CAPTIONS, Case, Suite, install_signal_handlers  # noqa: E402


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def report(name, game, began):
    print("%s (load average %s before, %s after):" % (name, began, load()))
    for line in game.stderr().splitlines():
        if line.startswith("stats:"):
            print("  " + line)


def quit_game(case, game):
    case.close_request(game.window())
    game.wait_exit(10)


def menus(suite, seconds):
    began = load()
    with Case(suite, "stats-menus", int(seconds) + 60) as c:
        g = c.game(c.folder(), "--stats")
        g.wait_caption("TYPE-5806", timeout=10)
        time.sleep(seconds)
        quit_game(c, g)
        report("menus for %.0f s" % seconds, g, began)


def play(suite, seconds):
    began = load()
    with Case(suite, "stats-play", int(seconds) + 60) as c:
        g = c.game(c.folder(), "--stats")
        g.wait_caption("TYPE-5806", timeout=10)
        rnd = random.Random(5806)
        held = set()

        def hold(keys):
            for k in held - keys:
                c.xdo("keyup", k)
            for k in keys - held:
                c.xdo("keydown", k)
            held.clear()
            held.update(keys)

        end = time.monotonic() + seconds
        go_on = 0.0
        g.focus()
        while time.monotonic() < end:
            now = time.monotonic()
            # Every two seconds: the name entry takes the offered name, Enter starts a game on
            # the title and goes on from the result and the table. (Listing the windows asks
            # the X server a lot, so not more often.)
            if now >= go_on:
                go_on = now + 2.0
                hold(set())
                dialogs = [w for w, name in g.windows() if name not in GAME_CAPTIONS]
                if dialogs:
                    g.type_into(dialogs[0], "Return")
                    time.sleep(0.3)
                g.key("Return")
            steer = rnd.choice([set(), {"Up"}, {"Down"}, {"Right"}, {"Left"}, {"Up", "Right"}])
            hold(steer | {"x"})
            time.sleep(rnd.uniform(0.15, 0.5))
            if rnd.random() < 0.4:
                hold(steer)
                c.xdo("key", "--delay", "0", "c")
        hold(set())
        quit_game(c, g)
        report("play for %.0f s" % seconds, g, began)


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    install_signal_handlers()
    suite = Suite(argv[1], os.path.join(os.path.dirname(os.path.abspath(argv[1])), "window-stats"))
    plan = argv[2:] or ["menus", "60", "play", "90"]
    for name, seconds in zip(plan[::2], plan[1::2]):
        {"menus": menus, "play": play}[name](suite, float(seconds))


if __name__ == "__main__":
    main(sys.argv)
