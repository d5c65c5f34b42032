"""A player for recording the committed replays: it plays the real game, headless, by trying a
few key choices a little way ahead and keeping the one that survives and does best.

    python3 play.py TYPE5806 GOAL OUT.script [--seed N]

GOAL is one of: stage1 (beat the first boss without losing a ship and reach the extra stage),
ring (go on through the extra stage until its ring breaks away), lost (lose all three ships),
menus (change the speed, pause, minimize, then play well enough for a name entry). OUT.script
is a headless script of key presses and window events only: record it with

    type5806 --headless --record OUT.rec OUT.script

Every look-ahead replays the whole script so far, so the player sees exactly what the
recording will: the game is decided by the seed and the events, nothing else.
"""
import argparse
import concurrent.futures
import json
import os
import queue
import shutil
import subprocess
import sys
import tempfile

ASSETS = ("my.bmp", "zako.bmp", "boss.bmp", "op.mid", "bgm.mid", "boss.mid", "Bak1.wav")
DIRECTIONS = {"": (0, 0), "Up": (0, -1), "Down": (0, 1), "Left": (-1, 0), "Right": (1, 0),
              "Up+Left": (-1, -1), "Up+Right": (1, -1), "Down+Left": (-1, 1), "Down+Right": (1, 1)}
STEP = 4       # ticks a choice is held before the next one is made
AHEAD = 20     # ticks a choice is tried for


class Game:
    def __init__(self, binary, seed, workers):
        self.binary = binary
        # One folder per run at a time: the game runs one copy per folder.
        self.folders = queue.Queue()
        source = os.path.dirname(os.path.abspath(binary))
        for _ in range(workers):
            folder = tempfile.mkdtemp(prefix="t5play.")
            for name in ASSETS:
                shutil.copy(os.path.join(source, name), folder)
            self.folders.put(folder)
        self.workers = workers
        self.lines = ["seed %d" % seed]
        self.held = set()

    def close(self):
        while not self.folders.empty():
            shutil.rmtree(self.folders.get(), ignore_errors=True)

    def run(self, extra):
        """The dumps that the script so far, followed by extra, prints, as dictionaries."""
        script = "\n".join(self.lines + extra) + "\n"
        folder = self.folders.get()
        try:
            p = subprocess.run([self.binary, "--headless", "--folder", folder], input=script.encode(),
                               capture_output=True, env=dict(os.environ, SDL_AUDIODRIVER="dummy"))
        finally:
            self.folders.put(folder)
        if p.returncode != 0:
            raise RuntimeError("the game failed (%d): %s" % (p.returncode, p.stderr.decode()))
        return [json.loads(l) for l in p.stdout.decode().splitlines() if l.startswith("{")]

    def state(self):
        return self.run(["dump"])[-1]

    def press(self, key, then_wait=0):
        self.lines.append("press %s" % key)
        if then_wait:
            self.lines.append("wait %d" % then_wait)

    def add(self, *lines):
        self.lines.extend(lines)

    def change_keys(self, keys):
        out = ["up %s" % k for k in sorted(self.held - keys)]
        out += ["down %s" % k for k in sorted(keys - self.held)]
        return out

    def hold(self, keys, ticks):
        self.lines += self.change_keys(keys) + ["ticks %d" % ticks]
        self.held = set(keys)

    def release_all_keys(self):
        self.lines += ["up %s" % k for k in sorted(self.held)]
        self.held = set()


def keys_of(direction, extra):
    keys = set(direction.split("+")) if direction else set()
    return keys | set(extra)


def alive(d, before):
    return d["Ship"]["hp"] >= before["Ship"]["hp"] and d["Ship"]["state"] != 2 and d["screen"] == "play"


def boss(d):
    return d["Enemies"][25]


def value(d, start):
    """How good a state is; only states where the ship survived are compared."""
    ship = d["Ship"]
    v = (d["Score"] - start["Score"]) * 1.0
    b = boss(d)
    if d["Phase"] == 2 and b["state"] in (1, 4):
        v += (boss(start)["hp"] - b["hp"]) * 300
        v -= abs(ship["y"] - b["y"]) * 6
        v -= abs(ship["x"] - (36 if d["StageNo"] == 0 else 30)) * 2
    else:
        targets = [e for e in d["Enemies"][:24] if e["state"] == 1 and e["x"] > ship["x"]]
        if targets:
            t = min(targets, key=lambda e: e["x"])
            v -= abs(ship["y"] - t["y"]) * 2
        v -= abs(ship["x"] - 40) * 1.5
    # Room to dodge: stay away from the edges.
    v -= max(0, 30 - ship["y"]) * 4 + max(0, ship["y"] - 106) * 4
    bullets = [u for u in d["Bullets"] if u["state"] == 1]
    for u in bullets:
        dist = abs(u["x"] - ship["x"]) + abs(u["y"] - ship["y"])
        if dist < 30:
            v -= (30 - dist) * 3
    return v


def choices(d):
    out = [(name, ()) for name in DIRECTIONS]
    out += [(name, ("X",)) for name in DIRECTIONS]
    if d["Charge"] >= 6 and d["BeamTime"] == 0:
        out += [(name, ("C",)) for name in ("", "Up", "Down")]
    return out


def step(game, pool):
    now = game.state()
    tries = []
    for direction, extra in choices(now):
        keys = keys_of(direction, extra)
        probe = game.change_keys(keys) + ["ticks %d" % STEP, "dump", "ticks %d" % (AHEAD - STEP), "dump"]
        tries.append((keys, pool.submit(game.run, probe)))
    best, best_value = None, None
    for keys, future in tries:
        first, last = future.result()[-2:]
        if not alive(first, now):
            continue
        v = value(last, now) if alive(last, now) else -1e9 + value(first, now)
        if best_value is None or v > best_value:
            best, best_value = keys, v
    if best is None:
        best = set()
    game.hold(best, STEP)
    return now


def play(game, done, watch=None, limit=20000):
    """Plays until done(state) holds or the game is over; watch(state) sees every state."""
    with concurrent.futures.ThreadPoolExecutor(max_workers=game.workers) as pool:
        while True:
            now = step(game, pool)
            if watch:
                watch(now)
            if done(now) or now["ticks"] > limit or now["screen"] != "play":
                break
            if now["ticks"] % 100 < STEP:
                print("tick %d stage %d t %d phase %d hp %d score %d boss %d/%d" % (
                    now["ticks"], now["StageNo"], now["StageTime"], now["Phase"], now["Ship"]["hp"],
                    now["Score"], boss(now)["state"], boss(now)["hp"]), file=sys.stderr)
    game.release_all_keys()


def end_game(game):
    """Esc ends a game that has run past its 30th tick."""
    game.add("down Esc", "ticks 1", "up Esc")


def after_game(game, name):
    """The result screen, the name entry when the score ranks, the table, the title."""
    game.add("wait 800", "press Enter", "wait 600")
    if game.state()["dialog"] is not None:
        game.add("answer %s" % name, "wait 400")
        row = game.state()["HiName"].index(name)
        game.add("expect HiName[%d] %s" % (row, name))
    game.add("expect screen table", "press Space", "wait 1500", "expect screen title")


def goal_stage1(game):
    game.add("wait 400", "press Space")
    play(game, lambda d: d["StageNo"] == 1 and d["StageTime"] > 40)
    game.add("expect StageNo 1", "expect Ship.hp 3")
    end_game(game)
    after_game(game, "ST1")
    game.add("close")


def goal_ring(game):
    game.add("wait 400", "press Space")
    modes = []

    def watch(d):
        if d["StageNo"] == 1 and d["Phase"] == 2 and (not modes or modes[-1] != d["RingMode"]):
            modes.append(d["RingMode"])

    # On until the extra boss falls, or well past the ring's last break-away at StageTime 1149.
    play(game, lambda d: d["StageNo"] == 1 and d["StageTime"] > 1300, watch)
    if 0 not in modes or 2 not in modes[modes.index(0):]:
        raise SystemExit("ring: the ring never broke away (RingMode went %s)" % modes)
    print("ring: RingMode went %s" % modes, file=sys.stderr)
    if game.state()["screen"] == "play":
        game.add("expect StageNo 1")
        end_game(game)
    after_game(game, "RNG")
    game.add("close")


def goal_lost(game):
    game.add("wait 300", "press Enter")
    play(game, lambda d: d["StageTime"] > 250)
    # Then the player lets go and flies into whatever comes.
    game.add("down Right", "ticks 5000", "up Right", "expect screen result", "expect Ship.hp 0")
    after_game(game, "LST")
    game.add("wait 10500", "expect screen table", "wait 10000", "expect screen title", "press Esc")


def goal_menus(game):
    # The speed dialog: a new speed, then a game at it.
    game.add("wait 600", "press F5", "wait 900", "answer  8", "expect Speed 8", "wait 300", "press Space")
    play(game, lambda d: d["StageTime"] > 200)
    # F3 pauses and resumes; a minimize pauses too, and only F3 resumes.
    paused_at = game.state()["StageTime"]
    game.add("press F3", "ticks 40", "expect Paused -1", "expect StageTime %d" % paused_at, "press F3", "ticks 30")
    game.add("minimize", "ticks 25", "restore", "ticks 20", "expect Paused -1", "press F3", "ticks 2")
    play(game, lambda d: d["Score"] > 6500 and d["StageTime"] > 300)
    end_game(game)
    after_game(game, "MNU")
    game.add("press F5", "wait 500", "cancel", "expect Speed 0", "wait 200", "press Esc")


GOALS = {"stage1": goal_stage1, "ring": goal_ring, "lost": goal_lost, "menus": goal_menus}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binary")
    ap.add_argument("goal", choices=sorted(GOALS))
    ap.add_argument("out")
    ap.add_argument("--seed", type=int, default=5806)
    args = ap.parse_args()
    game = Game(os.path.abspath(args.binary), args.seed, os.cpu_count() or 4)
    try:
        GOALS[args.goal](game)
        game.run([])  # every expectation of the script holds
        with open(args.out, "w") as f:
            f.write("# Key presses and window events of the %s replay, made by tests/replays/play.py.\n" % args.goal)
            f.write("\n".join(game.lines) + "\n")
    finally:
        game.close()


if __name__ == "__main__":
    main()
