"""Tick pacing of two builds measured at the same time, round after round, so that both see the
same machine: each round runs `window_stats.py BUILD play SECONDS` for both at once (each with
its own X server, key driver and bare sleeper beside it) and takes from each the p99 of how late
its ticks started after their deadlines, over the p99 of how late its own bare sleeper woke.

    python3 bench/pacing_stats.py NEW/type5806 OLD/type5806 [ROUNDS [SECONDS]] [--first-renders]

Prints every round's figures as they come, then for each build min / median / max of that
ratio, of the tick's p99 and of the mean period's error, how many rounds were within 1.25 times
the sleeper, and the rounds in which the new build's ratio was the lower. ROUNDS is 6 and
SECONDS 60 unless named.

--first-renders makes the first copy's every round a first run (an empty music cache, and the
sound font by another path so that the entries rendered with the build miss): its music is
rendered while it plays, while the second copy's plays from its entries. Given the same build
twice, it measures what a render costs the ticks, side by side.
"""
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
STATS = os.path.join(HERE, "window_stats.py")
WITHIN = 1.25
# A second path to the same sound font: the build's rendered entries miss, so the game renders.
OTHER_FONT = "/usr/share/sounds/sf2/default-GM.sf2"


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def parse(text):
    """The figures of one play report, or None where the report lacks them."""
    sleeper = re.search(r"bare sleeper beside it woke median [\d.]+ ms p99 ([\d.]+) ms", text)
    tick = re.search(r"tick start after its deadline median ([\d.]+) ms p99 ([\d.]+) ms", text)
    mean = re.search(r"mean off by ([+-][\d.]+)%", text)
    woke = re.search(r"woke for a tick's deadline median ([\d.]+) ms p99 ([\d.]+) ms", text)
    off = re.search(r"periods off by more than 0.5 / 1 / 2 / 5 ms: \d+ / \d+ / \d+ / (\d+)", text)
    music = re.search(r"music synthesised ([\d.]+) s of audio, ([\d.]+) s of it given up", text)
    if not (sleeper and tick and mean):
        return None
    return {"sleeper": float(sleeper.group(1)), "median": float(tick.group(1)),
            "p99": float(tick.group(2)), "mean": float(mean.group(1)),
            "woke": float(woke.group(2)) if woke else float("nan"),
            "off5": int(off.group(1)) if off else -1,
            "synthesised": float(music.group(1)) if music else float("nan"),
            "given_up": float(music.group(2)) if music else float("nan")}


def play(binary, seconds, out, key, env):
    p = subprocess.run([sys.executable, "-B", STATS, binary, "play", str(seconds)],
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env)
    out[key] = p.stdout.decode(errors="replace")


def spread(values, fmt):
    return "%s / %s / %s" % (fmt % min(values), fmt % statistics.median(values), fmt % max(values))


def main(argv):
    first_renders = "--first-renders" in argv
    argv = [a for a in argv if a != "--first-renders"]
    if len(argv) < 3:
        sys.exit(__doc__)
    if first_renders and not os.path.exists(OTHER_FONT):
        sys.exit("%s is missing: no second path to the sound font" % OTHER_FONT)
    builds = {"new": argv[1], "old": argv[2]}
    rounds = int(argv[3]) if len(argv) > 3 else 6
    seconds = int(argv[4]) if len(argv) > 4 else 60
    began = load()
    got = {"new": [], "old": []}
    for r in range(rounds):
        out, envs, caches = {}, {}, []
        for k in ("new", "old"):
            envs[k] = dict(os.environ)
            if first_renders:
                caches.append(tempfile.mkdtemp(prefix="t5pacing-cache-"))
                envs[k]["XDG_CACHE_HOME"] = caches[-1]
        if first_renders:
            envs["new"]["SDL_SOUNDFONTS"] = OTHER_FONT
        # Both at once; which one starts first alternates.
        order = ["new", "old"] if r % 2 == 0 else ["old", "new"]
        threads = [threading.Thread(target=play, args=(builds[k], seconds, out, k, envs[k])) for k in order]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        for c in caches:
            shutil.rmtree(c, ignore_errors=True)
        line = []
        for k in ("new", "old"):
            f = parse(out.get(k, ""))
            if f is None:
                sys.exit("round %d: no pacing figures from the %s build:\n%s" % (r + 1, k, out.get(k, "")))
            f["ratio"] = f["p99"] / f["sleeper"] if f["sleeper"] > 0 else float("inf")
            got[k].append(f)
            line.append("%s tick p99 %.3f ms (median %.3f, OS wake p99 %.3f), sleeper p99 %.3f ms, ratio %.2f, "
                        "mean off %+.3f%%, %d periods off by more than 5 ms, music synthesised %.1f s (%.1f s given up)"
                        % (k, f["p99"], f["median"], f["woke"], f["sleeper"], f["ratio"], f["mean"], f["off5"],
                           f["synthesised"], f["given_up"]))
        print("round %d (load %s): %s" % (r + 1, load(), "; ".join(line)), flush=True)
    print("%d rounds of play %d s, both builds at once (load average %s before, %s after):" % (rounds, seconds, began, load()))
    for k in ("new", "old"):
        g = got[k]
        print("  %s (%s): tick start p99 / sleeper p99 %s (min / median / max), within %.2fx in %d of %d; "
              "tick start p99 %s ms, median %s ms; mean period off %s%%"
              % (k, builds[k], spread([f["ratio"] for f in g], "%.2f"), WITHIN, sum(f["ratio"] <= WITHIN for f in g),
                 len(g), spread([f["p99"] for f in g], "%.3f"), spread([f["median"] for f in g], "%.3f"),
                 spread([f["mean"] for f in g], "%+.3f")))
    lower = sum(n["ratio"] < o["ratio"] for n, o in zip(got["new"], got["old"]))
    print("  the new build's ratio was the lower in %d of %d rounds" % (lower, rounds))


if __name__ == "__main__":
    main(sys.argv)
