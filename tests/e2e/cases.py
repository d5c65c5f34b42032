"""The cases: each one a thing a player notices, played on the real program in a real X server.

Positions are client-area pixels (display y − 8). Text boxes are generous rectangles around
where each text is printed; a text counts as shown the same when every pixel that the headless
run paints in the text's pure colour is painted (nearly) that colour in the window too. Only
the glyphs' antialiased edges and what lies under them may differ.
"""
import array
import configparser
import glob
import fcntl
import os
import re
import shlex
import shutil
import signal
import subprocess
import time

from harness import (AUDIO_FRAME, AUDIO_RATE, CLIENT_H, CLIENT_W, GAME_CAPTIONS, PATIENCE, SCREEN_H, SCREEN_W, Case,
                     Failure, Game, Image, check, find_sprite, loudness, read_samples, run, seconds_of, settles,
                     wait_for)

WHITE, RED, GREEN, BLUE = (255, 255, 255), (255, 0, 0), (0, 255, 0), (0, 0, 255)
CYAN, YELLOW = (0, 255, 255), (255, 255, 0)

TITLE_TEXTS = [
    ("Vornhal", CYAN, (88, 18, 262, 56)),
    ("Type-", GREEN, (38, 28, 222, 110)),
    ("5806", RED, (218, 28, 384, 110)),
    ("VERSION 1.00", YELLOW, (158, 118, 300, 144)),
    ("push (SPACE_KEY) to start!", WHITE, (78, 168, 384, 200)),
    ("F5:(Speed Change)  F8:(High Score)", YELLOW, (98, 198, 384, 224)),
]

STATUS_TEXTS = [
    ("spare ships ×␣2", CYAN, (348, 0, 384, 22)),
    ("score 0000000", GREEN, (228, 0, 330, 28)),
]

# The labels and values that a game ended by Esc shows whatever it scored.
RESULT_TEXTS = [
    ("Result", WHITE, (98, 0, 270, 52)),
    ("Result shadow", BLUE, (98, 0, 272, 54)),
    ("Life:", RED, (0, 38, 126, 62)),
    ("lives value ␣0×10,000", WHITE, (128, 40, 384, 64)),
    ("MaxCombo:", RED, (0, 58, 126, 82)),
    ("Boss:", RED, (0, 78, 126, 102)),
    ("boss value ␣0×50,000", WHITE, (128, 80, 384, 104)),
    ("Secret:", RED, (0, 98, 126, 122)),
    ("TOTAL", WHITE, (98, 122, 240, 158)),
]
RESULT_VALUES = [  # shown, but their numbers depend on the play
    ("MaxCombo value", WHITE, (128, 60, 384, 84)),
    ("Secret value", WHITE, (128, 100, 384, 124)),
    ("total value", WHITE, (68, 150, 384, 216)),
]

TABLE_TEXTS = ([("heading", GREEN, (0, 0, 384, 52))]
               + [("row %d" % (i + 1), WHITE, (0, 52 + 40 * i, 298, 92 + 40 * i)) for i in range(5)]
               + [("combo %d" % (i + 1), RED, (298, 52 + 40 * i, 384, 92 + 40 * i)) for i in range(1, 5)])
# The best row's combo carries its leading space only in the run that entered it.
TABLE_ROW0_COMBO = (298, 52, 384, 92)

DEFAULT_SCORE_FILE = ("***, 10000 , 10 \r\n***, 9000 , 10 \r\n***, 8000 , 10 \r\n"
                      "***, 7000 , 10 \r\n***, 6000 , 10 \r\n 10 \r\n")

STATS = re.compile(r"stats: ticks (\d+) period mean ([\d.]+) ms median ([\d.]+) ms .*?\|period - (\d+) ms\|")


# ---------------------------------------------------------------------------------------------
# Checks shared by the cases

def note(text):
    """A measurement worth seeing in the log when a case passes as well as when it fails."""
    print("     " + text, flush=True)


def same_text(shot, ref, what, colour, box, min_pixels=12):
    """The text's pure-colour pixels of the headless picture are painted so in the window too."""
    want = ref.near(colour, box, tolerance=40)
    check(len(want) >= min_pixels,
          "the headless run shows no %s (%d pixels of %s in %s)" % (what, len(want), colour, box))
    got = shot.near(colour, box, tolerance=64)
    missing = len(want - got)
    # A star twinkling under the text in one picture covers a 2 x 2 block: allow one.
    check(missing <= max(len(want) // 10, 4),
          "%s: %d of its %d pixels in %s are not %s in the window" % (what, missing, len(want), box, colour))


def outside_boxes_equal(shot, ref, boxes, what, tolerance=0):
    bad = 0
    for y in range(shot.height):
        for x in range(shot.width):
            if any(x0 <= x < x1 and y0 <= y < y1 for x0, y0, x1, y1 in boxes):
                continue
            if max(abs(a - b) for a, b in zip(shot.pixel(x, y), ref.pixel(x, y))) > tolerance:
                bad += 1
    check(bad == 0, "%s: %d pixels outside the texts differ from the headless run" % (what, bad))


def similar(shot, ref, box, what, fraction=0.03):
    """Apart from antialiasing, the box looks the same in both pictures."""
    a, b = shot.crop(box), ref.crop(box)
    bad = a.differing(b)
    check(bad <= fraction * a.width * a.height,
          "%s: %d pixels in %s differ from the headless run" % (what, bad, box))


def check_title(shot, ref, what, tolerance=0):
    check((shot.width, shot.height) == (CLIENT_W, CLIENT_H), "%s: the client area is %dx%d" % (what, shot.width, shot.height))
    for text, colour, box in TITLE_TEXTS:
        same_text(shot, ref, "%s text %r" % (what, text), colour, box)
    outside_boxes_equal(shot, ref, [b for _, _, b in TITLE_TEXTS], what, tolerance)


def sounding(path, start, end, what, quiet=20):
    """Most of the stretch holds sound."""
    levels = loudness(read_samples(path, start, end))
    check(len(levels) >= 5, "%s: only %.2f s of audio were written" % (what, seconds_of(end - start)))
    loud = sum(1 for v in levels if v > quiet)
    note("%s: %d of %d windows of 100 ms above %d, loudest %.0f" % (what, loud, len(levels), quiet, max(levels)))
    check(loud >= len(levels) // 2 and max(levels) > 200,
          "%s is silent: %d of %d windows above %d, loudest %.0f" % (what, loud, len(levels), quiet, max(levels)))


def silent(path, start, end, what, quiet=20):
    levels = loudness(read_samples(path, start, end))
    check(len(levels) >= 3, "%s: only %.2f s of audio were written" % (what, seconds_of(end - start)))
    note("%s: loudest of %d windows of 100 ms %.0f" % (what, len(levels), max(levels)))
    check(max(levels) <= quiet, "%s is not silent: loudest window %.0f (%s)" % (what, max(levels), " ".join("%.0f" % v for v in levels)))


def wait_audio(game, seconds):
    """Waits until the disk driver has written seconds more audio; returns the new offset."""
    start = game.audio_pos()
    need = int(seconds * AUDIO_RATE) * AUDIO_FRAME
    return wait_for(lambda: game.audio_pos() - start >= need and game.audio_pos(), seconds * 3 + 2,
                    "%.1f s of audio" % seconds)


def check_ticking(game, speed, min_ticks):
    """The game's tick timer ran at the period the speed asks for. The period it was set to is
    exact; of the periods measured only the median is checked: on a busy machine a tick held
    up past its whole period is skipped, which moves the mean by as much as the machine was
    busy. How closely the periods keep to the grid is for bench/pacing_stats.py to measure."""
    m = STATS.search(game.stderr())
    check(m, "no stats line on standard error: %r" % game.stderr()[-300:])
    note(m.group(0))
    ticks, mean, median, interval = int(m.group(1)), float(m.group(2)), float(m.group(3)), int(m.group(4))
    check(ticks >= min_ticks and interval == speed and abs(median - speed) <= 1,
          "at Speed %d the game ticked %d times, its timer set to %d ms, every %.2f ms on average (median %.2f)"
          % (speed, ticks, interval, mean, median))


_SHIP = {}


def ship_sprite(suite):
    """The ship's frame-0 picture and mask cells from the sheet the program loads."""
    if suite.build_dir not in _SHIP:
        sheet = Image.load(os.path.join(suite.build_dir, "my.bmp"))
        _SHIP[suite.build_dir] = sheet.crop((0, 0, 16, 16)), sheet.crop((0, 16, 16, 32))
    return _SHIP[suite.build_dir]


def find_ship(suite, shot, xs):
    """The left edge of the ship's sprite on the play field, or None."""
    picture, mask = ship_sprite(suite)
    # The ship starts at work y 64, so its doubled sprite's top sits at client row 104.
    x, _y, miss = find_sprite(picture, mask, shot, xs, range(96, 114, 2))
    return x if miss < 0.15 else None


def wait_ship(suite, game, xs, name, timeout=3):
    """Screenshots until the ship shows (it blinks while it re-enters)."""
    found = []

    def look():
        found[:] = [find_ship(suite, game.shot(name), xs)]
        return found[0] is not None
    wait_for(look, timeout, "the ship on the play field (see %s)" % name, interval=0.1)
    return found[0]


RESULT_LABELS = [t for t in RESULT_TEXTS if t[1] == RED]


def shows(shot, texts, colour_pixels=12):
    return all(len(shot.near(colour, box, 40)) >= colour_pixels for _what, colour, box in texts)


# The attract cycle turns the menu page (title or table) at every hundredth firing of its timer
# (ten seconds) since the page was shown; a key that shows a page starts the count again.
ATTRACT_FIRINGS = 100


def menu_page(game, at=None):
    """The menu page up at the record's line at (now when None) and the count of attract
    firings at which it was shown, from the page the game last showed by a key or at its start
    (game.menu, the title at the start) and the firings since: the cases tell the page by the
    game's own count, never by how long a machine took."""
    page, since = getattr(game, "menu", ("title", 0))
    check(page, "no menu page is up")
    turns = (game.record.firings("D", 0, at) - since) // ATTRACT_FIRINGS
    if turns % 2:
        page = "table" if page == "title" else "title"
    return page, since + turns * ATTRACT_FIRINGS


def shows_page(game, key, line, page):
    """After key, pressed at the record's line, the game shows page, shown afresh there."""
    check(line is not None, "the game did not see %s" % key)
    game.menu = (page, game.record.firings("D", 0, line))


def fresh_title(game):
    """Shows the title afresh by keys from either menu page: F8 on the title shows the table,
    Space on the table the title. Returns when the title was shown, as menu_page gives it."""
    page, _ = menu_page(game)
    if page == "title":
        line = game.key("F8")
        if menu_page(game, line)[0] == "title":
            shows_page(game, "F8", line, "table")
        # else the cycle turned the title into the table just before F8, which does nothing there
    line = game.key("space")
    check(menu_page(game, line)[0] == "table",
          "the attract cycle turned the table into the title before Space came, which started a game")
    shows_page(game, "Space", line, "title")
    return game.menu[1]


def on_title(game, attempt, timeout=10, settle=True):
    """attempt() passes on the title: its pass counts only when the record shows the title was
    up all the while, and when the attract cycle turned it the title is shown afresh and attempt
    runs again. With settle, a failure is tried again until the deadline (a picture may not be
    presented yet). Returns what attempt returned."""
    deadline = time.monotonic() + timeout * PATIENCE
    while True:
        page, since = menu_page(game)
        if page != "title":
            note("the attract cycle showed the table: the title shown again")
            fresh_title(game)
            continue
        try:
            result = attempt()
        except Failure:
            if menu_page(game) != ("title", since):
                continue
            if not settle or time.monotonic() > deadline:
                raise
            time.sleep(0.1)
            continue
        if menu_page(game) == ("title", since):
            return result


def paused_still(game, name, shot=None, ticks=40, what="the picture changes while paused"):
    """The picture stays as it is while the game is paused, over ticks of the game's timer
    (which runs on paused): once the play field is on the screen, a picture taken that many
    ticks later is the same."""
    shot = shot or game.shot
    first = wait_for(lambda: (lambda p: p if shows(p, STATUS_TEXTS[:1]) else None)(shot(name + "-1")), 3,
                     "the play field on the screen (see %s-1)" % name)
    game.wait_ticks(ticks)
    check(first.differing(shot(name + "-2"), 0) == 0, what)


def start_game(game):
    """Space on the title, and the status line of play on the screen. Space on the table (the
    attract cycle may have turned the title) shows the title; it is pressed again then."""
    game.wait_caption("TYPE-5806")
    for _ in range(3):
        line = game.key("space")
        check(line is not None, "the program ended on Space")
        if menu_page(game, line)[0] == "title":
            break
        shows_page(game, "Space", line, "title")
    else:
        raise Failure("Space did not start a game")
    game.menu = (None, 0)
    wait_for(lambda: shows(game.shot("starting"), STATUS_TEXTS[:1]), 3, "the game to start")


def quit_on_title(game, who="the program"):
    """Esc on the title ends the program with status 0. Esc on the table (the attract cycle may
    have turned the title, or the case left it there) shows the title: Esc again then."""
    for _ in range(3):
        if game.key("Escape") is None or game.record.ended():
            break
    status = game.wait_exit(5)
    check(status == 0, "Esc on the title did not end %s with status 0 (%s)" % (who, status))


def title_shot(game, ref, what="title"):
    """The title, checked against the headless picture on a picture of the title."""
    def attempt():
        shot = game.shot(what)
        check_title(shot, ref, what)
        return shot
    return on_title(game, attempt)


def game_ended(game, lines):
    """The game ended on the Esc last pressed: the check line that follows the ending tick."""
    esc = game.record.last("down Esc", lines)
    return esc >= 0 and any(l.startswith("check ") for l in lines[esc + 1:])


def end_game_by_esc(game, after=31):
    """Esc held past the first 30 ticks of a game (the game ticks `after` times first) until the
    record shows the game ended, then the result screen comes up."""
    game.wait_ticks(after)
    game.hold("Escape", lambda: game_ended(game, game.record.lines()), 3, "the game to end on Esc")
    wait_for(lambda: shows(game.shot("ending"), RESULT_LABELS), 3, "the result screen")


def wait_moving(game, name):
    """Screenshots until two in a row differ: the game is running."""
    last = [game.shot(name)]

    def moved():
        now = game.shot(name)
        differ, last[0] = now.differing(last[0], 0) > 0, now
        return differ
    wait_for(moved, 3, "the picture to move (see %s)" % name, interval=0.1)


def file_text(path):
    with open(path, "rb") as f:
        return f.read().decode("latin-1")


# ---------------------------------------------------------------------------------------------
# The cases

def framed_name(manager):
    """A case's name under a manager of the boxes' runs: the suite's frame mode, or fluxbox."""
    return "-" + manager if manager else ""


def startup(suite):
    with Case(suite, "startup", 40, window_manager=True) as c:
        g = c.game(c.folder())
        g.window()
        maps = wait_for(lambda: [e for e in c.wm_events() if e.startswith("map ")], 5, "the window to be mapped")
        first = maps[0].split(" ", 2)[2] if maps[0].count(" ") >= 2 else ""
        check(first == "Shoot", "the window first appeared with the caption %r, not 'Shoot'" % first)
        g.wait_caption("TYPE-5806")
        left, top, width, height = c.geometry(g.window())
        check((width, height) == (CLIENT_W, CLIENT_H), "the client area is %dx%d, not 384x250" % (width, height))
        want = ((SCREEN_W - width) // 2, (SCREEN_H - height) // 2)
        check(abs(left - want[0]) <= 1 and abs(top - want[1]) <= 1,
              "the window is at %d,%d, not centred at %d,%d" % (left, top, want[0], want[1]))
        ref = c.headless(c.folder("ref"), "wait 1000\nscreenshot title", "startup")["title"]
        title_shot(g, ref)


REFUSAL_TEXT, REFUSAL_TITLE = "複数起動は出来ません！\r\n", "Shooting"


def box_picture(c, text, name):
    """The message box as the program draws it, from the build's own drawing of it."""
    tool = os.path.join(c.suite.build_dir, "tests", "box_picture")
    check(os.access(tool, os.X_OK), "the build has no %s" % tool)
    path = os.path.join(c.dir, name + ".bmp")
    r = subprocess.run([tool, text, path], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    check(r.returncode == 0, "box_picture failed: %s" % r.stderr.decode(errors="replace"))
    return Image.load(path)


def check_box(shot, ref, what):
    """The box's window shows the text, OK framed as the default and Cancel, as drawn."""
    check((shot.width, shot.height) == (ref.width, ref.height),
          "%s: the box is %dx%d, not %dx%d" % (what, shot.width, shot.height, ref.width, ref.height))
    differ = shot.differing(ref, tolerance=8)
    check(differ == 0, "%s: %d pixels differ from the box as drawn" % (what, differ))
    dark = len(ref.near((0, 0, 0), (0, 0, ref.width, ref.height), tolerance=100))
    check(dark > 100, "%s: the drawn box has hardly any text (%d dark pixels)" % (what, dark))


def second_copy(suite, manager=False):
    with Case(suite, "second-copy" + framed_name(manager), 80, window_manager=manager) as c:
        folder = c.folder()
        first = c.game(folder, tag="first")
        first.wait_caption("TYPE-5806")
        score_file = os.path.join(folder, "Shoot.Dat")
        before = (c.read(score_file, binary=True), os.stat(score_file).st_mtime_ns)
        ref = box_picture(c, REFUSAL_TEXT, "refusal-drawn")
        # A button, Esc, or a signal that ends programs: each ends the refused copy alone.
        answers = [("key", "Return", "OK"), ("key", "Escape", "Cancel"),
                   ("signal", signal.SIGINT, "SIGINT"), ("signal", signal.SIGTERM, "SIGTERM"),
                   ("signal", signal.SIGHUP, "SIGHUP")]
        for how, what, name in answers:
            second = c.game(folder, tag="second-" + name, record=False)
            # The refused copy's own box: the one before may still stand while the server
            # lets go of the copy that has ended.
            box = second.dialog(REFUSAL_TITLE, timeout=20)
            check(not any(pid == second.pid and w != box for w, _, pid, _ in c.list_windows()),
                  "the refused copy opened a window besides its box")
            if how == "key":
                # The box is mapped before it is drawn; a busy machine shows the gap.
                settles(lambda: check_box(c.screenshot(box, "refusal-" + name), ref, "the refusal box"), 30)
                c.xdo("windowfocus", "--sync", str(box))
                c.xdo("key", what)
            else:
                os.kill(second.pid, what)
            status = second.wait_exit(10)
            check(status == 4, "the refused copy ended with status %d after %s, not 4" % (status, name))
            err = second.stderr()
            check(err.count("\n") == 1 and "another copy is already running" in err,
                  "after %s the refused copy said %r" % (name, err))
            check(first.alive(), "the first copy ended when the second was refused")
            check(first.caption() == "TYPE-5806", "the first copy's caption is now %r" % first.caption())
            after = (c.read(score_file, binary=True), os.stat(score_file).st_mtime_ns)
            check(after == before, "the refused copy touched the score file")
        # The first copy still answers its keys: Esc on the title quits it cleanly.
        quit_on_title(first, "the first copy")


DIALOG_FACE = (212, 208, 200)  # the boxes' face (platform/dialogs/dialoglook.h)
# A player's English locale, not generated on the machine: the boxes take its language anyway.
ENGLISH = {"LC_ALL": "", "LANG": "en_US.UTF-8"}
REFUSAL_TEXT_EN = "Another copy of the game is already running.\r\n"
UNREADABLE = {"original": ("エラーです。ファイルが開けません", "エラー"),
              "en": ("Error: the high-score file cannot be opened.", "Error")}


def language_setting(c, word):
    """settings.ini's [window] language, or no settings file for None."""
    folder = os.path.join(c.env["XDG_CONFIG_HOME"], "type5806")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "settings.ini")
    if word is None:
        if os.path.exists(path):
            os.remove(path)
        return
    with open(path, "w") as f:
        f.write("[window]\nlanguage = %s\n" % word)


def speed_box_shot(c, tag, env, setting):
    """The speed box's picture in a run under env with the language setting, then a clean quit."""
    language_setting(c, setting)
    g = c.game(c.folder(tag), tag=tag, env=env)
    g.wait_caption("TYPE-5806")
    g.key("F5")
    box = g.dialog("Speed", timeout=5)
    def drawn():
        # The box is mapped before it is drawn: its face and its ink show once it is.
        shot = c.screenshot(box, tag)
        whole = (0, 0, shot.width, shot.height)
        check(len(shot.near(DIALOG_FACE, whole, 4)) > shot.width * shot.height // 2
              and len(shot.near((0, 0, 0), whole, 60)) > 100, "the speed box is not drawn yet")
        return shot
    shot = settles(drawn, 20)
    g.type_into(box, "Return")
    wait_for(lambda: not any(name == "Speed" for _, name in g.windows()), 5, "the speed box to close")
    quit_on_title(g)
    return shot


def same_box(a, b):
    """Two pictures of an input box alike but for its blinking caret."""
    # The caret blinks: the rest must match.
    return (a.width, a.height) == (b.width, b.height) and a.differing(b, tolerance=8) <= 60


def boxes_language(suite):
    """The boxes speak English where the environment or the settings ask for it, in a locale that
    is not generated, and are exactly as written under C, Japanese and language = ja."""
    with Case(suite, "boxes-language", 240) as c:
        folder = c.folder()
        first = c.game(folder, tag="first")
        first.wait_caption("TYPE-5806")
        # The refusal comes before the settings are taken for the window: its language is read first.
        for what, env, setting, text in (("en", ENGLISH, None, REFUSAL_TEXT_EN), ("original", {}, None, REFUSAL_TEXT),
                                         ("setting-en", {}, "en", REFUSAL_TEXT_EN)):
            language_setting(c, setting)
            ref = box_picture(c, text, "refusal-%s-drawn" % what)
            second = c.game(folder, tag="second-" + what, env=env, record=False)
            box = second.dialog(REFUSAL_TITLE, timeout=20)
            settles(lambda: check_box(c.screenshot(box, "refusal-" + what), ref, "the refusal box (%s)" % what), 30)
            c.xdo("windowfocus", "--sync", str(box))
            c.xdo("key", "Return")
            check(second.wait_exit(10) == 4, "the refused copy (%s) did not end with status 4" % what)
        language_setting(c, None)
        quit_on_title(first, "the first copy")

        for what, env in (("en", ENGLISH), ("original", {"LANG": "ja_JP.UTF-8", "LC_ALL": ""})):
            text, title = UNREADABLE[what]
            ref = box_picture(c, text, "unreadable-%s-drawn" % what)
            g = c.game(c.folder("unreadable-" + what, score_file="not a table"), tag="unreadable-" + what, env=env,
                       record=False)
            box = g.dialog(title, timeout=20)
            settles(lambda: check_box(c.screenshot(box, "unreadable-" + what), ref,
                                      "the unreadable-file box (%s)" % what), 30)
            c.xdo("windowfocus", "--sync", str(box))
            c.xdo("key", "Return")
            check(g.wait_exit(10) == 8, "after the unreadable-file box (%s) the status is not 8" % what)

        english = speed_box_shot(c, "speed-en", ENGLISH, None)
        original = speed_box_shot(c, "speed-original", {}, None)
        check(not same_box(english, original), "the speed box is the same in English and in the original")
        check(same_box(speed_box_shot(c, "speed-setting-ja", ENGLISH, "ja"), original),
              "language = ja under an English locale does not show the original speed box")
        check(same_box(speed_box_shot(c, "speed-setting-en", {}, "en"), english),
              "language = en under C does not show the English speed box")
        language_setting(c, None)

        g = c.game(c.folder("name-en", score_file=BEATEN_FILE), tag="name-en", env=ENGLISH)
        start_game(g)
        end_game_by_esc(g)
        g.key("Return")
        box = g.dialog("High score!", timeout=5)
        c.screenshot(box, "name-en")
        g.type_into(box, "BackSpace", "BackSpace", "BackSpace", "BackSpace", text="ABC")
        g.type_into(box, "Return")
        wait_for(lambda: not any(name == "High score!" for _, name in g.windows()), 5, "the name box to close")
        g.key("Escape")
        quit_on_title(g)
        saved = file_text(os.path.join(g.folder, "Shoot.Dat")).split("\r\n")
        check(re.fullmatch(r"ABC,\d+, \d+", saved[0]) is not None, "the English name box saved %r" % saved[0])


def play(suite):
    with Case(suite, "play", 60) as c:
        g = c.game(c.folder(), "--stats")
        g.wait_caption("TYPE-5806")
        title_start, clock_start = g.audio_pos(), time.monotonic()
        title_end = wait_audio(g, 2.0)
        start_game(g)
        play_start = g.audio_pos()
        g.wait_ticks(50)
        status = g.shot("play-status")
        ref = c.headless(c.folder("ref"), "press Space\nticks 50\nscreenshot status", "play")["status"]
        for what, colour, box in STATUS_TEXTS:
            same_text(status, ref, what, colour, box)
        picture, mask = ship_sprite(suite)
        _x, _y, miss = find_sprite(picture, mask, status, [330], [2], scale=1)
        check(miss < 0.1, "the status line's ship icon is not at (330, 2): %.0f%% misses" % (100 * miss))
        x1 = wait_ship(suite, g, range(0, 100, 2), "play-ship-start")
        # Held until the ship has gone 100 pixels: a busy machine runs fewer ticks a second.
        g.focus()
        c.xdo("keydown", "Right")
        try:
            x2 = wait_ship(suite, g, range(x1 + 100, 354, 2), "play-ship-moved")
        finally:
            c.xdo("keyup", "Right")
        note("the ship's sprite: left edge at x %d, after holding Right at x %d" % (x1, x2))
        check(x2 - x1 >= 100, "holding Right moved the ship from x %d to %d only" % (x1, x2))

        play_end, clock_end = g.audio_pos(), time.monotonic()
        g.key("F3")
        g.wait_caption("TYPE-5806 -Pause")
        pause_start = wait_audio(g, 0.4)
        paused_still(g, "paused")
        pause_end = wait_audio(g, 0.6)
        g.key("F3")
        g.wait_caption("TYPE-5806")
        wait_moving(g, "resumed")

        c.close_request(g.window())
        check(g.wait_exit(5) == 0, "the close request did not end the program with status 0")
        # The file is read as 44.1 kHz 16-bit stereo; it grows in real time only if it is that.
        rate = (play_end - title_start) / AUDIO_FRAME / (clock_end - clock_start)
        note("audio written at %.0f frames a second" % rate)
        check(0.6 * AUDIO_RATE < rate < 1.2 * AUDIO_RATE, "the audio file grows by %.0f frames a second, not %d" % (rate, AUDIO_RATE))
        half_second = AUDIO_RATE * AUDIO_FRAME // 2
        sounding(g.audio, title_start + half_second, title_end, "the title music")
        sounding(g.audio, play_start + half_second, play_end, "the music during play")
        silent(g.audio, pause_start, pause_end, "the paused game")
        check_ticking(g, 10, 50)


HISCORE_FILE = "AAA,0,1\r\nBBB,0,2\r\nCCC,0,3\r\nDDD,0,4\r\nEEE,0,5\r\n 10 \r\n"


def high_score(suite, manager=False):
    with Case(suite, "high-score" + framed_name(manager), 90, window_manager=manager) as c:
        folder = c.folder(score_file=HISCORE_FILE)
        g = c.game(folder)
        start_game(g)
        # The score's digits, by their colour: the stars scroll through the box behind them.
        _what, colour, box = STATUS_TEXTS[1]
        zero = g.shot("unscored").near(colour, box)
        check(zero, "the status line shows no score")
        # Up and fire held from the start until the game scores, however slowly this driver
        # runs: the ship stops at the top edge, clear of the first waves, which the shots of
        # it and of the option closed up on it meet there. Only the later formations aim at
        # it. The more shots, the sooner the wave is gone from where the result's labels go.
        g.focus()
        c.xdo("keydown", "Up")
        c.xdo("keydown", "space")
        try:
            def scored():
                shot = g.shot("scored")
                check(not shows(shot, RESULT_LABELS), "the game ended by itself before it scored")
                return shot.near(colour, box) != zero
            wait_for(scored, 6, "the game to score")
        finally:
            c.xdo("keyup", "space")
            c.xdo("keyup", "Up")
        end_game_by_esc(g, after=0)
        ref = c.headless(c.folder("ref", score_file=HISCORE_FILE),
                         # After the opening caption, before the first wave.
                         "press Space\nticks 90\ndown Esc\nwait 100\nup Esc\nwait 200\nscreenshot result",
                         "high-score")["result"]
        shots = [None]

        def result_shown():
            shots[0] = g.shot("result")
            for what, colour, box in RESULT_TEXTS:
                same_text(shots[0], ref, "result " + what, colour, box)
        settles(result_shown, 15)
        shot = shots[0]
        for what, colour, box in RESULT_VALUES:
            check(len(shot.near(WHITE, box, 8)) >= 12, "the result screen shows no %s" % what)

        g.key("Return")
        dialog = g.dialog("ハイスコア！", timeout=5)
        c.screenshot(dialog, "name-dialog")
        g.type_into(dialog, "BackSpace", "BackSpace", "BackSpace", "BackSpace", text="ABC")
        g.type_into(dialog, "Return")
        wait_for(lambda: not any(name == "ハイスコア！" for _, name in g.windows()), 5, "the name dialog to close")

        def table_drawn():
            # Where the box stood stays black until the window has handled its exposure.
            shot = g.shot("table")
            return shot if (len(shot.near(RED, TABLE_ROW0_COMBO, 8)) >= 12
                            and len(shot.near(WHITE, TABLE_TEXTS[3][2], 8)) >= 12) else None
        table = wait_for(table_drawn, 10, "the table drawn again where the name box stood")
        g.key("Escape")
        # The caption is the same on the table and the title: the picture tells them apart.
        title = wait_for(lambda: (lambda shot: shot if shows(shot, TITLE_TEXTS) else None)(g.shot("title-again")),
                         5, "the title again after Esc on the table")
        quit_on_title(g)

        saved = file_text(os.path.join(folder, "Shoot.Dat"))
        lines = saved.split("\r\n")
        check(len(lines) == 7 and lines[6] == "", "Shoot.Dat is not six lines ended by CR LF: %r" % saved)
        m = re.fullmatch(r"ABC,(\d+), (\d+)", lines[0])
        check(m and int(m.group(1)) > 0, "the first row is %r, not ABC with the game's score" % lines[0])
        check(lines[1:6] == ["AAA,0,1", "BBB,0,2", "CCC,0,3", "DDD,0,4", " 10 "],
              "the other rows and the speed line are %r" % lines[1:6])

        # The table the window showed is the one the saved file gives.
        views = c.headless(c.folder("saved", score_file=saved),
                           "wait 100\nscreenshot title\npress F8\nwait 300\nscreenshot table", "high-score")
        for what, colour, box in TABLE_TEXTS:
            same_text(table, views["table"], "table " + what, colour, box)
            similar(table, views["table"], box, "table " + what)
        check(len(table.near(RED, TABLE_ROW0_COMBO, 8)) >= 12, "the new best row shows no combo")
        check_title(title, views["title"], "title after the table")


def speed(suite, manager=False):
    with Case(suite, "speed" + framed_name(manager), 60, window_manager=manager) as c:
        folder = c.folder()
        g = c.game(folder, "--stats")
        g.wait_caption("TYPE-5806")
        g.key("F5")
        dialog = g.dialog("Speed", timeout=5)
        c.screenshot(dialog, "speed-dialog")
        g.type_into(dialog, "BackSpace", "BackSpace", "BackSpace", "BackSpace", text="20")
        g.type_into(dialog, "Return")
        wait_for(lambda: not any(name == "Speed" for _, name in g.windows()), 5, "the speed dialog to close")
        check(g.caption() == "TYPE-5806", "after the speed dialog the caption is %r" % g.caption())
        start_game(g)
        end_game_by_esc(g, after=125)  # two and a half seconds at Speed 20
        c.close_request(g.window())
        check(g.wait_exit(5) == 0, "the close request did not end the program with status 0")
        check_ticking(g, 20, 60)
        last = file_text(os.path.join(folder, "Shoot.Dat")).split("\r\n")[5]
        check(last == " 20 ", "the saved speed line is %r, not ' 20 '" % last)


def minimize(suite):
    with Case(suite, "minimize", 50, window_manager=True) as c:
        g = c.game(c.folder())
        g.wait_caption("TYPE-5806")

        # On the title a minimize changes nothing, and the title comes back whole.
        def title_before():
            shot = g.shot("title-before")
            check(shows(shot, TITLE_TEXTS), "the title is not on the screen")
            return shot

        def minimized_and_back():
            title = settles(title_before, 10)
            w = g.window()
            iconified = len([e for e in c.wm_events() if e.startswith("iconify")])
            minimizes, restores = g.record.count("minimize"), g.record.count("restore")
            c.xdo("windowminimize", str(w))
            wait_for(lambda: len([e for e in c.wm_events() if e.startswith("iconify")]) > iconified, 3,
                     "the window manager to iconify")
            g.seen("minimize", minimizes + 1)
            check(g.caption(mapped=False) == "TYPE-5806", "minimized on the title, the caption became %r" % g.caption(mapped=False))
            c.xdo("windowmap", str(w))
            g.window(timeout=3)
            g.seen("restore", restores + 1)
            settles(lambda: check(title.differing(g.shot("title-restored"), 0) == 0,
                                  "the restored window does not show the title as it was"), 10)
        on_title(g, minimized_and_back, settle=False)

        start_game(g)
        g.wait_ticks(50)
        c.xdo("windowminimize", str(g.window()))
        wait_for(lambda: g.caption(mapped=False) == "Type-5806 -Pause", 3,
                 "the caption 'Type-5806 -Pause' (it is %r)" % g.caption(mapped=False))
        start = g.audio_pos()
        end = wait_audio(g, 1.0)
        sounding(g.audio, start, end, "the music while minimized")
        restores = g.record.count("restore")
        c.xdo("windowmap", str(g.window(mapped=False)))
        g.window(timeout=3)
        g.seen("restore", restores + 1)
        check(g.caption() == "Type-5806 -Pause", "restored, the caption is %r" % g.caption())
        paused_still(g, "restored", what="the game runs on after the restore")
        g.key("F3")
        g.wait_caption("TYPE-5806")
        wait_moving(g, "resumed")
        c.close_request(g.window())
        check(g.wait_exit(5) == 0, "the close request did not end the program with status 0")


def missing_sheet(suite):
    with Case(suite, "missing-sheet", 30, window_manager=True) as c:
        folder = c.folder(omit=("zako.bmp",))
        g = c.game(folder, record=False)
        status = g.wait_exit(10)
        check(status != 0, "without zako.bmp the program ended with status 0")
        maps = [e for e in c.wm_events() if e.startswith("map ")]
        check(not maps, "a window was shown: %s" % maps)
        created = file_text(os.path.join(folder, "Shoot.Dat")) if os.path.exists(os.path.join(folder, "Shoot.Dat")) else None
        check(created == DEFAULT_SCORE_FILE, "the score file left behind is %r" % created)


def icon_pipe(suite):
    """A pipe by the icon's name, with nothing ever writing to it, is passed over: the window
    shows the title and has no icon."""
    with Case(suite, "icon-pipe", 30) as c:
        folder = c.folder(omit=("icon.bmp",))
        os.mkfifo(os.path.join(folder, "icon.bmp"))
        g = c.game(folder)
        g.wait_caption("TYPE-5806", timeout=10)
        icon = run(["xprop", "-id", str(g.window()), "_NET_WM_ICON"], capture=True, env=c.env, check_rc=False)
        check(b"Icon (" not in icon.stdout, "the window has an icon: %r" % icon.stdout[:80])
        quit_on_title(g)


def _route_title(g):
    g.wait_caption("TYPE-5806")


def _route_play(g):
    start_game(g)
    g.wait_ticks(50)


def _route_paused(g):
    _route_play(g)
    g.key("F3")
    g.wait_caption("TYPE-5806 -Pause")


def _route_result(g):
    start_game(g)
    end_game_by_esc(g)


def _route_table(g):
    _route_result(g)
    g.key("Return")  # handled, and with it the table shown, when this returns


CLOSE_FILE = "AAA,500,3,BBB,400,2,CCC,300,1,DDD,200,1,EEE,100,1,15\r\n"
CLOSE_SAVED = "AAA,500,3\r\nBBB,400,2\r\nCCC,300,1\r\nDDD,200,1\r\nEEE,100,1\r\n 15 \r\n"


def close_anywhere(suite):
    with Case(suite, "close", 80) as c:
        for name, route in (("title", _route_title), ("play", _route_play), ("paused", _route_paused),
                            ("result", _route_result), ("table", _route_table)):
            folder = c.folder(name, score_file=CLOSE_FILE)
            g = c.game(folder, tag=name)
            route(g)
            c.screenshot(g.window(), "before-close-" + name)
            c.close_request(g.window())
            status = g.wait_exit(5)
            check(status == 0, "closed on the %s screen, the program ended with status %d" % (name, status))
            saved = file_text(os.path.join(folder, "Shoot.Dat"))
            check(saved == CLOSE_SAVED, "closed on the %s screen, the score file holds %r" % (name, saved))


# ---------------------------------------------------------------------------------------------
# The window around the game, under a real window manager (openbox): scaling, fullscreen, the
# pad, the pause on focus loss and the screenshot key. The manager puts each window in a frame
# of its own, so the game's window is found by its process (xdotool), not among the root's
# children. The screen is full HD, so that a window three times the picture's size fits.

HD = (1920, 1080)

def wm_window(c, g, timeout=10):
    """The game's window in its frame; the game's keys, captions and pictures use it from here on."""
    def find():
        check(g.alive(), "the program ended (status %s): %s" % (g.proc.poll(), g.stderr().strip()))
        r = run(["xdotool", "search", "--onlyvisible", "--pid", str(g.pid)], capture=True, env=c.env, check_rc=False)
        for w in r.stdout.decode().split():
            if wm_caption(c, int(w)) in GAME_CAPTIONS:
                return int(w)
        return None
    g.managed = wait_for(find, timeout, "the game window")
    return g.managed


def wm_caption(c, w):
    r = run(["xdotool", "getwindowname", str(w)], capture=True, env=c.env, check_rc=False)
    return r.stdout.decode("utf-8", errors="replace").strip()


def wait_size(c, w, size, what, timeout=5):
    wait_for(lambda: c.geometry(w)[2:] == size, timeout, "%s (the window is %dx%d)" % ((what,) + c.geometry(w)[2:]))


def picture_in(shot, rect, k):
    """The 384 x 250 picture inside a screenshot, one pixel of each k x k block, and whether
    every block is one colour (nearest-neighbour, no blur)."""
    x0, y0 = rect
    rows, blurred = [], 0
    for y in range(CLIENT_H):
        for x in range(CLIENT_W):
            p = shot.pixel(x0 + k * x, y0 + k * y)
            if shot.pixel(x0 + k * x + k - 1, y0 + k * y + k - 1) != p:
                blurred += 1
            rows.append(bytes(p))
    return Image(CLIENT_W, CLIENT_H, b"".join(rows)), blurred


def black_outside(shot, rect):
    x0, y0, x1, y1 = rect
    lit = 0
    for y in range(shot.height):
        for x in range(shot.width):
            if not (x0 <= x < x1 and y0 <= y < y1) and shot.pixel(x, y) != (0, 0, 0):
                lit += 1
    return lit


def window_scaling(suite):
    with Case(suite, "window-scaling", 90, window_manager="openbox", screen=HD) as c:
        g = c.game(c.folder())
        w = wm_window(c, g)
        wait_for(lambda: wm_caption(c, w) == "TYPE-5806", 5, "the title's caption")
        check(c.geometry(w)[2:] == (CLIENT_W, CLIENT_H), "the window opened at %dx%d" % c.geometry(w)[2:])
        ref = c.headless(c.folder("ref"), "wait 1000\nscreenshot title", "scaling")["title"]
        for size, k, at in (((1152, 750), 3, (0, 0)), ((1200, 800), 3, (24, 25)), ((900, 600), 2, (66, 50))):
            c.xdo("windowsize", "--sync", str(w), str(size[0]), str(size[1]))
            wait_size(c, w, size, "the window at %dx%d" % size)

            def scaled(size=size, k=k, at=at):
                shot = c.screenshot(w, "scaled-%dx%d" % size)
                picture, blurred = picture_in(shot, at, k)
                check(blurred == 0, "%dx%d: %d blocks of %dx%d pixels are not one colour" % (size + (blurred, k, k)))
                check_title(picture, ref, "the title at %dx in %dx%d" % ((k,) + size))
                lit = black_outside(shot, (at[0], at[1], at[0] + k * CLIENT_W, at[1] + k * CLIENT_H))
                check(lit == 0, "%dx%d: %d pixels of the margins are not black" % (size + (lit,)))
            on_title(g, scaled)
        note("the title at 3x and 2x matches the headless picture, margins black")
        g.key_to(w, "F11")
        wait_size(c, w, HD, "fullscreen")

        def fullscreen():
            shot = c.screenshot(w, "fullscreen")
            k = min(HD[0] // CLIENT_W, HD[1] // CLIENT_H)
            at = ((HD[0] - k * CLIENT_W) // 2, (HD[1] - k * CLIENT_H) // 2)
            picture, blurred = picture_in(shot, at, k)
            check(blurred == 0, "fullscreen: %d blocks are not one colour" % blurred)
            check_title(picture, ref, "the title fullscreen")
            caption = shot.near((200, 200, 200), (0, 0, HD[0], at[1]), tolerance=60)
            check(len(caption) >= 30, "fullscreen: no caption in the margin above the picture (%d pixels)" % len(caption))
            below = shot.near((200, 200, 200), (0, at[1] + k * CLIENT_H, HD[0], HD[1]), tolerance=60)
            check(not below, "fullscreen: something is written below the picture")
        on_title(g, fullscreen)
        g.key_to(w, "F11")
        wait_size(c, w, (900, 600), "the window back from fullscreen")
        c.close_request(w)
        check(g.wait_exit(5) == 0, "the close request did not end the program with status 0")
        # Saved in the background; the way out waits for it.
        settings = c.read(os.path.join(c.env["XDG_CONFIG_HOME"], "type5806", "settings.ini"))
        check("fullscreen = no" in settings, "the settings file does not keep the fullscreen switch: %r" % settings[:200])


def frame_of(c, w):
    """The outer rectangle (left, top, width, height) of the manager's frame around a window, its
    ancestor that is a child of the root, border included."""
    while True:
        out = run(["xwininfo", "-tree", "-id", str(w)], capture=True, env=c.env).stdout.decode()
        ids = dict(re.findall(r"^\s*(Root|Parent) window id: (0x[0-9a-f]+)", out, re.M))
        if ids["Parent"] == ids["Root"]:
            break
        w = int(ids["Parent"], 16)
    out = run(["xwininfo", "-id", str(w)], capture=True, env=c.env).stdout.decode()
    border = int(re.search(r"Border width: (\d+)", out).group(1))
    left, top, width, height = c.geometry(w)
    return left - border, top - border, width + 2 * border, height + 2 * border


def frame_centred(suite, manager):
    """Under a manager that frames windows, the frame (title bar and borders included) is what
    stands in the middle of the screen, at the first size and at twice it: openbox says how large
    its frame will be before the window is mapped, fluxbox only after. Under openbox a window
    started fullscreen leaves it by F11 for the same place."""
    with Case(suite, "frame-centred-" + manager, 60, window_manager=manager, screen=HD) as c:
        starts = [(1, False), (2, False)] + ([(1, True)] if manager == "openbox" else [])
        for scale, fullscreen in starts:
            tag = "scale-%d%s" % (scale, "-fullscreen" if fullscreen else "")
            g = c.game(c.folder(tag), "--scale", str(scale), *(["--fullscreen"] if fullscreen else []), tag=tag)
            w = wm_window(c, g)
            wait_for(lambda: wm_caption(c, w) == "TYPE-5806", 5, "the title's caption")
            if fullscreen:
                wait_for(lambda: manager_fullscreen(c, w), 5, "the window to start fullscreen")
                g.key_to(w, "F11")
                wait_for(lambda: not manager_fullscreen(c, w) and c.geometry(w)[2:] == (CLIENT_W, CLIENT_H), 5,
                         "F11 to leave fullscreen")
            client = c.geometry(w)
            check(client[2:] == (scale * CLIENT_W, scale * CLIENT_H), "the window opened at %dx%d" % client[2:])
            frame = frame_of(c, w)
            check(frame[2] > client[2] and frame[3] > client[3],
                  "the window has no frame around it (%dx%d in %dx%d)" % (client[2:] + frame[2:]))
            want = ((HD[0] - frame[2]) // 2, (HD[1] - frame[3]) // 2)

            def centred():
                at = frame_of(c, w)[:2]
                return abs(at[0] - want[0]) <= 2 and abs(at[1] - want[1]) <= 2
            wait_for(centred, 2, "%s: the %dx%d frame to be centred at %d,%d (it is at %d,%d)"
                     % ((tag,) + frame[2:] + want + frame_of(c, w)[:2]))
            note("%s: the %dx%d frame is at %d,%d (centred: %d,%d)" % ((tag,) + frame[2:] + frame_of(c, w)[:2] + want))
            quit_on_title(g)


def manager_fullscreen(c, w):
    """Whether the window manager has the window fullscreen, by its _NET_WM_STATE."""
    out = run(["xprop", "-id", str(w), "_NET_WM_STATE"], capture=True, env=c.env).stdout.decode()
    return "_NET_WM_STATE_FULLSCREEN" in out


def margin_caption(shot):
    """The pixels of the caption's grey in the margin above the picture, wherever the window's
    size puts the picture."""
    k = max(1, min(shot.width // CLIENT_W, shot.height // CLIENT_H))
    top = (shot.height - k * CLIENT_H) // 2
    return len(shot.near((200, 200, 200), (0, 0, shot.width, top), tolerance=60))


def fullscreen_follows_i3(suite):
    """i3 leaves fullscreen when another window opens (the speed box): the game follows it, so
    that once the box is answered the margins hold no fullscreen caption, the settings say
    windowed, one F11 makes the window fullscreen again, caption and settings with it, and the
    next one leaves it."""
    with Case(suite, "fullscreen-i3", 90, window_manager="i3", screen=HD) as c:
        settings = os.path.join(c.env["XDG_CONFIG_HOME"], "type5806", "settings.ini")
        os.makedirs(os.path.dirname(settings))
        with open(settings, "w") as f:
            f.write("[window]\nfullscreen = yes\n")
        g = c.game(c.folder())
        w = wm_window(c, g)
        wait_for(lambda: manager_fullscreen(c, w) and c.geometry(w)[2:] == HD, 5, "fullscreen at the start")
        on_title(g, lambda: check(margin_caption(c.screenshot(w, "fullscreen")) >= 30,
                                  "fullscreen: no caption in the margin"), 20)
        g.key_to(w, "F5")
        dialog = g.dialog("Speed", timeout=5)
        wait_for(lambda: not manager_fullscreen(c, w), 5, "i3 to leave fullscreen as the box opens")
        g.type_into(dialog, "Return")
        wait_for(lambda: not any(name == "Speed" for _, name in g.windows()), 5, "the speed box to close")
        wait_for(lambda: "fullscreen = no" in c.read(settings), 5, "the settings to say windowed")
        check(not manager_fullscreen(c, w), "i3 made the window fullscreen again by itself")
        on_title(g, lambda: check(margin_caption(c.screenshot(w, "left")) == 0,
                                  "left fullscreen: the fullscreen caption is still in the margin"), 20)
        note("after the box: %dx%d, windowed in i3 and in the settings, no caption in the margin"
             % c.geometry(w)[2:])
        g.key_to(w, "F11")
        wait_for(lambda: manager_fullscreen(c, w) and c.geometry(w)[2:] == HD, 5, "one F11 to go fullscreen again")
        wait_for(lambda: "fullscreen = yes" in c.read(settings), 5, "the settings to say fullscreen")
        on_title(g, lambda: check(margin_caption(c.screenshot(w, "again")) >= 30,
                                  "fullscreen again: no caption in the margin"), 20)
        # And one more F11 leaves it, as a player's F11 always did.
        g.key_to(w, "F11")
        wait_for(lambda: not manager_fullscreen(c, w), 5, "the next F11 to leave fullscreen")
        wait_for(lambda: "fullscreen = no" in c.read(settings), 5, "the settings to say windowed again")
        quit_on_title(g)


def fullscreen_no_wm(suite, shared_memory=True):
    """F11 with no window manager at all: the program puts its window over the whole screen
    itself, the picture fits the window the X server has, and a second F11 puts the window
    back where and as it was. Started with --fullscreen, it covers the screen as well. The same
    on a server without MIT-SHM, where the pictures go through SDL's window surface."""
    name = "fullscreen-no-wm" if shared_memory else "fullscreen-no-shm"
    with Case(suite, name, 60, shared_memory=shared_memory) as c:
        extensions = run(["xdpyinfo", "-queryExtensions"], capture=True, env=c.env).stdout.decode()
        check(("MIT-SHM" in extensions) == shared_memory, "the server's MIT-SHM is not as the case wants it")
        g = c.game(c.folder())
        g.wait_caption("TYPE-5806")
        w = g.window()
        windowed = c.geometry(w)
        check(windowed[2:] == (CLIENT_W, CLIENT_H), "the window opened at %dx%d" % windowed[2:])
        ref = c.headless(c.folder("ref"), "wait 1000\nscreenshot title", name)["title"]
        k = min(SCREEN_W // CLIENT_W, SCREEN_H // CLIENT_H)
        at = ((SCREEN_W - k * CLIENT_W) // 2, (SCREEN_H - k * CLIENT_H) // 2)
        g.key("F11")

        def fullscreen(w, name):
            shot = c.screenshot(w, name)
            where = c.geometry(w)
            check(where == (0, 0, SCREEN_W, SCREEN_H) and (shot.width, shot.height) == (SCREEN_W, SCREEN_H),
                  "fullscreen: the window is at %d,%d %dx%d" % where)
            picture, blurred = picture_in(shot, at, k)
            check(blurred == 0, "fullscreen: %d blocks are not one colour" % blurred)
            check_title(picture, ref, "the title fullscreen")
            lit = black_outside(shot, (at[0], 0, at[0] + k * CLIENT_W, at[1] + k * CLIENT_H))
            check(lit == 0, "fullscreen: %d pixels of the margins are not black" % lit)
            caption = shot.near((200, 200, 200), (0, 0, SCREEN_W, at[1]), tolerance=60)
            check(len(caption) >= 30, "fullscreen: no caption in the margin above the picture (%d pixels)" % len(caption))
        on_title(g, lambda: fullscreen(w, "fullscreen"), 20)
        note("fullscreen: the window covers the %dx%d screen, the title at %dx in its middle" % (SCREEN_W, SCREEN_H, k))
        g.key("F11")

        def back():
            shot = c.screenshot(w, "back")
            where = c.geometry(w)
            check(where == windowed and (shot.width, shot.height) == (CLIENT_W, CLIENT_H),
                  "back: the window is at %d,%d %dx%d, not where it was" % where)
            check_title(shot, ref, "the title back in the window")
        on_title(g, back, 20)
        quit_on_title(g)

        g = c.game(c.folder("started"), "--fullscreen", tag="started")
        g.wait_caption("TYPE-5806")
        on_title(g, lambda: fullscreen(g.window(), "started"), 20)
        quit_on_title(g)


def depth_16(suite):
    """A 16-bit display, whose pixels neither the shared-memory path nor our own layout has:
    the picture is scaled all the same, and F11 with no window manager covers the screen, in
    the display's nearest colours (a 16-bit channel is off by up to 8)."""
    with Case(suite, "depth-16", 60, depth=16) as c:
        g = c.game(c.folder(), "--scale", "2")
        g.wait_caption("TYPE-5806")
        w = g.window()
        ref = c.headless(c.folder("ref"), "wait 1000\nscreenshot title", "depth-16")["title"]

        def shown(name, size, at, k):
            shot = c.screenshot(w, name)
            check((shot.width, shot.height) == size, "%s: the window is %dx%d" % ((name,) + c.geometry(w)[2:]))
            picture, blurred = picture_in(shot, at, k)
            check(blurred == 0, "%s: %d blocks of %dx%d pixels are not one colour" % (name, blurred, k, k))
            check_title(picture, ref, "the title %s" % name, tolerance=8)
        on_title(g, lambda: shown("2x", (2 * CLIENT_W, 2 * CLIENT_H), (0, 0), 2), 20)
        g.key("F11")
        k = min(SCREEN_W // CLIENT_W, SCREEN_H // CLIENT_H)
        at = ((SCREEN_W - k * CLIENT_W) // 2, (SCREEN_H - k * CLIENT_H) // 2)
        on_title(g, lambda: shown("fullscreen", (SCREEN_W, SCREEN_H), at, k), 20)
        note("the title at 2x and fullscreen on a 16-bit display")
        quit_on_title(g)


def pad(suite):
    with Case(suite, "pad", 60, window_manager="openbox", screen=HD) as c:
        script = os.path.join(c.dir, "pad.txt")
        open(script, "w").close()

        def pad_says(*lines):
            with open(script, "a") as f:
                f.write("".join(l + "\n" for l in lines))
        g = c.game(c.folder(), env={"T5_SCRIPTED_PAD": script})
        w = wm_window(c, g)
        wait_for(lambda: wm_caption(c, w) == "TYPE-5806", 5, "the title's caption")
        c.xdo("windowactivate", "--sync", str(w))
        # The program reads what the file gained once a pass: a press and its release read in
        # the same pass would cancel out, so each is released only once it has had its effect.
        pad_says("button start down")
        xs = range(0, 100, 2)
        x1 = wait_for(lambda: find_ship(suite, c.screenshot(w, "pad-start"), xs), 5, "the game started by the pad's Start")
        pad_says("button start up")
        # Held until the ship has gone 80 pixels: a busy machine runs fewer ticks a second.
        pad_says("axis leftx 32767")
        try:
            x2 = wait_for(lambda: find_ship(suite, c.screenshot(w, "pad-moved"), range(x1 + 80, 354, 2)), 5,
                          "the ship moved right by the stick")
        finally:
            pad_says("axis leftx 0")
        note("the ship's left edge at x %d, after the stick pushed right at x %d" % (x1, x2))
        check(x2 - x1 >= 80, "the stick moved the ship from x %d to %d only" % (x1, x2))
        pad_says("button y down")
        wait_for(lambda: wm_caption(c, w) == "TYPE-5806 -Pause", 3, "the pad's Y to pause (F3)")
        pad_says("button y up")


def focus_pause(suite):
    with Case(suite, "focus-pause", 60, window_manager="openbox", screen=HD) as c:
        g = c.game(c.folder())
        w = wm_window(c, g)
        start_game(g)
        g.wait_ticks(50)
        other = c.spawn(["xmessage", "-title", "other", "another window"])
        o = wait_for(lambda: c.window_named_any("other"), 5, "the other window")
        c.xdo("windowactivate", "--sync", str(o))
        wait_for(lambda: wm_caption(c, w) == "Type-5806 -Pause", 3, "the pause when the focus went elsewhere")
        paused_still(g, "focus-paused")
        g.key_to(w, "F3")
        wait_for(lambda: wm_caption(c, w) == "TYPE-5806", 3, "F3 to resume")
        c.stop(other)
        c.xdo("windowactivate", "--sync", str(w))
        c.close_request(w)
        check(g.wait_exit(5) == 0, "the close request did not end the program with status 0")
        record = c.read(g.record.path)
        check("\nfocus-lost\n" in record, "the record holds no focus-lost line")
        r = run([suite.binary, "--headless", "--replay", g.record.path], capture=True,
                env=dict(os.environ, SDL_AUDIODRIVER="dummy"), check_rc=False, timeout=60)
        check(r.returncode == 0, "the record does not replay: %s" % r.stderr.decode(errors="replace").strip()[-300:])


def screenshot_key(suite):
    with Case(suite, "screenshot-key", 60, window_manager="openbox", screen=HD) as c:
        settings = os.path.join(c.env["XDG_CONFIG_HOME"], "type5806")
        os.makedirs(settings)
        with open(os.path.join(settings, "settings.ini"), "w") as f:
            f.write("[window]\nscale = 2\nwobble = 3\n[sound]\nmusic = loud\n")
        g = c.game(c.folder())
        w = wm_window(c, g)
        wait_for(lambda: wm_caption(c, w) == "TYPE-5806", 5, "the title's caption")
        said = g.stderr()
        check("settings.ini:3:" in said and "settings.ini:5:" in said,
              "the damaged lines are not named by number: %r" % said)
        check(c.geometry(w)[2:] == (2 * CLIENT_W, 2 * CLIENT_H), "the good line (scale 2) was not taken")
        ref = c.headless(c.folder("ref"), "wait 1000\nscreenshot title", "f12")["title"]
        pictures = c.env["XDG_PICTURES_DIR"] + "/type5806"

        def pngs():
            return {f for f in os.listdir(pictures) if f.endswith(".png")} if os.path.isdir(pictures) else set()

        def f12():
            before = pngs()
            g.key_to(w, "F12")
            files = wait_for(lambda: sorted(pngs() - before), 5, "a PNG in %s" % pictures)
            check_title(Image.load(os.path.join(pictures, files[0])), ref, "the F12 picture")
            return files[0]
        note("F12 wrote %s, the headless picture's match" % on_title(g, f12, settle=False))
# A table every score beats, so that a game ended at once by Esc asks for a name.
BEATEN_FILE = "AAA,-1,1\r\nBBB,-2,2\r\nCCC,-3,3\r\nDDD,-4,4\r\nEEE,-5,5\r\n 15 \r\n"
BEATEN_ROWS = ["AAA,-1,1", "BBB,-2,2", "CCC,-3,3", "DDD,-4,4"]


def _route_name_box(g):
    _route_result(g)
    g.key("Return")
    g.dialog("ハイスコア！", timeout=5)


def _route_speed_box(g):
    g.wait_caption("TYPE-5806")
    g.key("F5")
    dialog = g.dialog("Speed", timeout=5)
    g.type_into(dialog, "BackSpace", "BackSpace", "BackSpace", text="99")


def check_named_666(saved, what):
    """The new row, answered as Cancel answers, above the rows it pushed down."""
    lines = saved.split("\r\n")
    check(len(lines) == 7 and re.fullmatch(r"666,\d+, \d+", lines[0]) and lines[1:5] == BEATEN_ROWS
          and lines[5] == " 15 ", "%s: the score file holds %r" % (what, saved))


def lock_free(folder):
    """No process holds the folder's one-copy lock: the next start would not be refused."""
    with open(os.path.join(folder, ".type5806.lock"), "a+") as f:
        try:
            fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError:
            return False
        fcntl.flock(f, fcntl.LOCK_UN)
    return True


def quit_with_box_open(suite):
    with Case(suite, "quit-with-box", 120) as c:
        for how in ("close", "SIGTERM", "SIGINT", "SIGHUP"):
            for box, route in (("name", _route_name_box), ("speed", _route_speed_box)):
                folder = c.folder("%s-%s" % (box, how), score_file=BEATEN_FILE)
                g = c.game(folder, tag="%s-%s" % (box, how))
                route(g)
                if how == "close":
                    c.close_request(g.window())
                else:
                    os.kill(g.pid, getattr(signal, how))
                what = "%s with the %s box open" % (how, box)
                status = g.wait_exit(10)
                check(status == 0, "%s: the program ended with status %d" % (what, status))
                saved = file_text(os.path.join(folder, "Shoot.Dat"))
                if box == "name":
                    check_named_666(saved, what)
                else:
                    check(saved == BEATEN_FILE,
                          "%s: the score file holds %r, not the table and Speed as they were" % (what, saved))
        # A hang-up saves as a close does, whether a timer is running or nothing is awaited
        # but the next event (the result screen).
        for name, route in (("title", _route_title), ("play", _route_play), ("result", _route_result)):
            folder = c.folder(name + "-SIGHUP", score_file=CLOSE_FILE)
            g = c.game(folder, tag=name + "-SIGHUP")
            route(g)
            os.kill(g.pid, signal.SIGHUP)
            status = g.wait_exit(10)
            check(status == 0, "SIGHUP on the %s ended the program with status %d" % (name, status))
            saved = file_text(os.path.join(folder, "Shoot.Dat"))
            check(saved == CLOSE_SAVED, "SIGHUP on the %s: the score file holds %r" % (name, saved))


# A key held on a box: the boxes answer on the key's release. Answered on its press, the key
# was still held as the box closed, and the server's repeats (after its delay, 660 ms on Xvfb)
# reached whatever window had the focus next as fresh presses: a game started by itself.
HOLD_SECONDS = 1.5


def answers_since(game, start, lines=None):
    lines = lines if lines is not None else game.record.lines()
    return [l for l in lines[start:] if l == "cancel" or l.startswith("answer")]


def enter_since(game, start):
    return "down Enter" in game.record.lines()[start:]


def hold_return(c, box, watched, start):
    """Return held on the box past the server's repeat delay (both halves through the X test
    extension, the box focused first), or until the watched game's record shows the repeats
    reached it."""
    c.xdo("windowfocus", "--sync", str(box))
    c.xdo("keydown", "Return")
    began = time.monotonic()
    try:
        wait_for(lambda: enter_since(watched, start) or time.monotonic() - began >= HOLD_SECONDS,
                 HOLD_SECONDS + 1, "Return held %.1f s" % HOLD_SECONDS)
    finally:
        c.xdo("keyup", "Return")


def box_answered_once(g, title, start, want, what):
    """After the key is up: the box answered once, with want, closed, and the game saw no Enter."""
    lines = g.sync()
    said = answers_since(g, start, lines)
    check(said == [want], "%s: the box answered %r, not %r" % (what, said, want))
    check("down Enter" not in lines[start:],
          "%s: the game saw Enter go down %d times after the box" % (what, lines[start:].count("down Enter")))
    wait_for(lambda: not any(name == title for _, name in g.windows()), 5, "the %s box to close" % title)


def _held_on_speed_box(c):
    g = c.game(c.folder("speed"), tag="speed")
    g.wait_caption("TYPE-5806")
    g.key("F5")
    box = g.dialog("Speed", timeout=5)
    g.type_into(box, "BackSpace", "BackSpace", "BackSpace", "BackSpace", text="20")
    start = len(g.record.lines())
    hold_return(c, box, g, start)
    box_answered_once(g, "Speed", start, "answer 20", "Return held on the speed box")
    check(g.caption() == "TYPE-5806", "after the speed box the caption is %r" % g.caption())
    quit_on_title(g)


def _keyboard_lost_while_held(c):
    """The box loses the keyboard while Return is held: the release SDL makes up then is not
    the key's, and the box waits for a release of its own."""
    g = c.game(c.folder("lost"), tag="lost")
    g.wait_caption("TYPE-5806")
    g.key("F5")
    box = g.dialog("Speed", timeout=5)
    start = len(g.record.lines())
    c.xdo("windowfocus", "--sync", str(box))
    c.xdo("keydown", "Return")
    try:
        c.xdo("windowfocus", "--sync", str(g.window()))
        lines = g.sync()
        said = answers_since(g, start, lines)
        check(not said, "the speed box answered %r as it lost the keyboard, Return held" % said)
        check(any(name == "Speed" for _, name in g.windows()), "the speed box closed as it lost the keyboard")
    finally:
        c.xdo("keyup", "Return")
    # A repeat that came before the release was a press the box saw; else Esc cancels.
    if not answers_since(g, start, g.sync()):
        c.xdo("windowfocus", "--sync", str(box))
        c.xdo("key", "Escape")
    g.seen("cancel|answer.*")
    check("down Enter" not in g.sync()[start:], "Return held as the speed box lost the keyboard reached the game")
    quit_on_title(g)


def _held_on_name_box(c):
    g = c.game(c.folder("name", score_file=BEATEN_FILE), tag="name")
    _route_name_box(g)
    box = g.dialog("ハイスコア！", timeout=5)
    g.type_into(box, "BackSpace", "BackSpace", "BackSpace", "BackSpace", text="ABC")
    start = len(g.record.lines())
    hold_return(c, box, g, start)
    box_answered_once(g, "ハイスコア！", start, "answer ABC", "Return held on the name box")


def _held_on_refusal_box(c):
    """The refused second copy's box, over the first copy's title."""
    folder = c.folder("refusal")
    first = c.game(folder, tag="first")
    first.wait_caption("TYPE-5806")
    second = c.game(folder, tag="second", record=False)
    box = second.dialog(REFUSAL_TITLE, timeout=20)
    start = len(first.record.lines())
    hold_return(c, box, first, start)
    status = second.wait_exit(10)
    check(status == 4, "the refused copy ended with status %d after Return held, not 4" % status)
    first.focus()
    lines = first.sync()
    check("down Enter" not in lines[start:],
          "Return held on the refusal box reached the first copy %d times" % lines[start:].count("down Enter"))
    check(first.caption() == "TYPE-5806", "the first copy's caption is now %r" % first.caption())
    quit_on_title(first, "the first copy")


HELD_RETURN = (_held_on_speed_box, _keyboard_lost_while_held, _held_on_name_box, _held_on_refusal_box)


def held_return(suite):
    with Case(suite, "held-return", 120) as c:
        for part in HELD_RETURN:
            part(c)


def display_lost(suite):
    # The server ended as a session's end ends it, or killed outright as a crash would.
    for name, route, how in (("title", _route_title, signal.SIGTERM), ("play", _route_play, signal.SIGKILL),
                             ("name-box", _route_name_box, signal.SIGKILL)):
        with Case(suite, "display-lost-" + name, 60) as c:
            folder = c.folder(score_file=BEATEN_FILE if name == "name-box" else CLOSE_FILE)
            g = c.game(folder)
            route(g)
            c.screenshot(g.window(), "before")
            c.kill_x(how)
            status = g.wait_exit(10)
            err = g.stderr()
            check(status == 10, "the display lost on the %s, the program ended with status %d: %s"
                  % (name, status, err.strip()[-300:]))
            check("type5806: lost the connection to the display" in err,
                  "the display lost on the %s, the program said: %r" % (name, err[-300:]))
            saved = file_text(os.path.join(folder, "Shoot.Dat"))
            if name == "name-box":
                check_named_666(saved, "the display lost with the name box open")
            else:
                check(saved == CLOSE_SAVED, "the display lost on the %s, the score file holds %r" % (name, saved))
            check(lock_free(folder), "the display lost on the %s, the lock is still held" % name)


def window_destroyed(suite):
    """Another client destroys the game's window or an open box (xdotool windowclose, an
    XDestroyWindow): the game window is closed as by its close button, the table and a speed
    set before saved; a box is closed as by its own close button (Cancel), the game runs on and
    the next box opens in a window of its own."""
    with Case(suite, "window-destroyed", 120) as c:
        # The game window, after a speed set by F5 that only the way out saves.
        folder = c.folder("title", score_file=CLOSE_FILE)
        g = c.game(folder, tag="title")
        _route_speed_box(g)
        g.type_into(g.dialog("Speed"), "Return")
        wait_for(lambda: not any(name == "Speed" for _, name in g.windows()), 5, "the speed box to close")
        c.xdo("windowclose", str(g.window()))
        status = g.wait_exit(10)
        check(status == 0, "the game window destroyed, the program ended with status %d: %s" % (status, g.stderr()[-300:]))
        saved = file_text(os.path.join(folder, "Shoot.Dat"))
        check(saved == CLOSE_SAVED.replace(" 15 ", " 99 "), "the game window destroyed, the score file holds %r" % saved)
        check(g.record.count("close") == 1, "the record does not note the destroyed window as a close")

        # The speed box: Cancel, the game goes on, and F5 opens a box again that takes its answer.
        folder = c.folder("speed", score_file=CLOSE_FILE)
        g = c.game(folder, tag="speed")
        _route_speed_box(g)
        c.xdo("windowclose", str(g.dialog("Speed")))
        wait_for(lambda: not any(name == "Speed" for _, name in g.windows()), 5, "the destroyed box to go")
        check(g.sync() is not None, "the program ended when its speed box was destroyed")
        g.key("F5")
        dialog = g.dialog("Speed", timeout=5)
        g.type_into(dialog, "BackSpace", "BackSpace", "BackSpace", text="20")
        g.type_into(dialog, "Return")
        wait_for(lambda: not any(name == "Speed" for _, name in g.windows()), 5, "the second speed box to close")
        c.close_request(g.window())
        status = g.wait_exit(10)
        check(status == 0, "after a destroyed speed box, the close ended the program with status %d" % status)
        saved = file_text(os.path.join(folder, "Shoot.Dat"))
        check(saved == CLOSE_SAVED.replace(" 15 ", " 20 "), "after a destroyed speed box the score file holds %r" % saved)

        # The name box, and the game window with the name box open: the row named as Cancel names it.
        for what in ("box", "window"):
            folder = c.folder("name-" + what, score_file=BEATEN_FILE)
            g = c.game(folder, tag="name-" + what)
            _route_name_box(g)
            box = g.dialog("ハイスコア！")
            c.xdo("windowclose", str(box if what == "box" else g.window()))
            if what == "box":
                wait_for(lambda: not any(name == "ハイスコア！" for _, name in g.windows()), 5, "the destroyed box to go")
                check(g.sync() is not None, "the program ended when its name box was destroyed")
                c.close_request(g.window())
            status = g.wait_exit(10)
            check(status == 0, "the name %s destroyed, the program ended with status %d" % (what, status))
            check_named_666(file_text(os.path.join(folder, "Shoot.Dat")), "the name %s destroyed" % what)


def resize_no_wm(suite):
    """Resized by another client with no window manager at all (xdotool windowsize): each size
    the server reports is drawn whole, the title scaled and the margins black."""
    with Case(suite, "resize-no-wm", 60, screen=HD) as c:
        g = c.game(c.folder())
        g.wait_caption("TYPE-5806")
        w = g.window()
        # Placed where the whole window fits the screen, so that a screenshot sees all of it.
        c.xdo("windowmove", "--sync", str(w), "0", "0")
        ref = c.headless(c.folder("ref"), "wait 1000\nscreenshot title", "resize-no-wm")["title"]
        for size, k, at in (((1152, 750), 3, (0, 0)), ((900, 600), 2, (66, 50)), ((1200, 800), 3, (24, 25)),
                            ((384, 250), 1, (0, 0))):
            c.xdo("windowsize", "--sync", str(w), str(size[0]), str(size[1]))
            wait_size(c, w, size, "the window at %dx%d" % size)

            def whole(size=size, k=k, at=at):
                shot = c.screenshot(w, "resized-%dx%d" % size)
                picture, _ = picture_in(shot, at, k)
                check_title(picture, ref, "the title at %dx in %dx%d" % ((k,) + size))
                lit = black_outside(shot, (at[0], at[1], at[0] + k * CLIENT_W, at[1] + k * CLIENT_H))
                check(lit == 0, "%dx%d: %d pixels of the margins are not black" % (size + (lit,)))
            on_title(g, whole)
        quit_on_title(g)


def volume_keys(suite):
    with Case(suite, "volume-keys", 90, window_manager="openbox", screen=HD) as c:
        g = c.game(c.folder())
        w = wm_window(c, g)
        wait_for(lambda: wm_caption(c, w) == "TYPE-5806", 5, "the title's caption")
        start = wait_audio(g, 0.5)
        sounding(g.audio, start, wait_audio(g, 1.0), "the title music at full volume")
        for _ in range(10):
            g.key_to(w, "minus")
        wait_for(lambda: "music 0%" in wm_caption(c, w), 5, "the music's volume in the caption")
        start = wait_audio(g, 0.3)  # what the mixer had already made plays out first
        silent(g.audio, start, wait_audio(g, 1.0), "the music at volume 0")
        wait_for(lambda: wm_caption(c, w) == "TYPE-5806", 10, "the caption back after the note")
        for _ in range(5):
            g.key_to(w, "equal")
        wait_for(lambda: "music 50%" in wm_caption(c, w), 5, "the music at 50% in the caption")
        start = wait_audio(g, 0.3)
        sounding(g.audio, start, wait_audio(g, 1.0), "the music at volume 50")
        g.key_to(w, "BackSpace")
        wait_for(lambda: "sound off" in wm_caption(c, w), 5, "the mute in the caption")
        start = wait_audio(g, 0.3)
        silent(g.audio, start, wait_audio(g, 1.0), "the muted music")
        # A burst of changes closed at once: the way out waits for the saver to write the last.
        for key in ["bracketleft"] * 5 + ["BackSpace"]:
            g.key_to(w, key)
        c.close_request(w)
        check(g.wait_exit(10) == 0, "the close request did not end the program with status 0")
        settings = c.read(os.path.join(c.env["XDG_CONFIG_HOME"], "type5806", "settings.ini"))
        check("music = 50" in settings and "effects = 50" in settings and "mute = yes" in settings,
              "the settings file does not keep the volumes and the mute: %r" % settings)


def open_files(pid):
    files = []
    for fd in os.listdir("/proc/%d/fd" % pid):
        try:
            files.append(os.readlink("/proc/%d/fd/%s" % (pid, fd)))
        except OSError:
            pass  # closed meanwhile
    return files


def check_music_ahead_played(root, pid, cache):
    """The title music plays from its entry rendered ahead and installed beside the pieces, when
    the install holds them (a build with a sound font and without sanitizers): nothing is
    rendered into the player's cache."""
    ahead = {os.path.realpath(f) for f in glob.glob(os.path.join(root, "usr/share/type5806/music-*.opus"))}
    if not ahead:
        return
    wait_for(lambda: ahead & set(open_files(pid)), 20, "the installed game to play an installed entry")
    made = glob.glob(os.path.join(cache, "type5806", "music-*"))
    check(not made, "the installed game rendered its music itself: %s" % made)
    print("     the title music from %s" % os.path.basename((ahead & set(open_files(pid))).pop()))


def desktop_entry(suite):
    """The installed game started as a desktop starts it: the entry's Exec, found on PATH. The
    install is a .deb's files when T5_INSTALLED_ROOT names them, else a DESTDIR stage."""
    with Case(suite, "desktop-entry", 60) as c:
        root = os.environ.get("T5_INSTALLED_ROOT")
        if not root:
            root = os.path.join(c.dir, "stage")
            run(["cmake", "--install", suite.build_dir, "--prefix", "/usr"], env=dict(os.environ, DESTDIR=root))
        entries = glob.glob(os.path.join(root, "usr/share/applications/*.desktop"))
        check(len(entries) == 1, "installed desktop entries: %s" % entries)
        entry = configparser.ConfigParser(interpolation=None)
        entry.read(entries[0], encoding="utf-8")
        command = [a for a in shlex.split(entry["Desktop Entry"]["Exec"]) if not a.startswith("%")]
        home = os.path.join(c.dir, "home")
        os.makedirs(home)
        audio, out, err = (os.path.join(c.dir, "entry." + x) for x in ("audio", "out", "err"))
        path = ":".join([os.path.join(root, "usr", d) for d in ("games", "bin")] + [os.environ.get("PATH", "")])
        cache = os.path.join(c.dir, "cache")
        env = dict(c.env, PATH=path, HOME=home, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=audio, XDG_CACHE_HOME=cache)
        env.pop("XDG_DATA_HOME", None)
        program = shutil.which(command[0], path=path)
        check(program is not None and program.startswith(root),
              "the entry's Exec %r finds %s, not the installed program" % (command, program))
        rec = os.path.join(c.dir, "entry.rec")  # the run's record, to wait on
        g = Game(c, c.spawn(command + ["--record", rec], stdout=out, stderr=err, env=env), None, audio, out, err, rec)
        c.games.append(g)
        g.wait_caption("TYPE-5806", timeout=20)
        check_music_ahead_played(root, g.pid, cache)
        icon = run(["xprop", "-id", str(g.window()), "_NET_WM_ICON"], capture=True, env=c.env).stdout.decode()
        check("Icon (64 x 64)" in icon, "the window has no 64 px icon: %r" % icon[:80])
        ref = c.headless(c.folder("ref"), "wait 1000\nscreenshot title", "desktop-entry")["title"]
        title_shot(g, ref)
        table = os.path.join(home, ".local/share/type5806/Shoot.Dat")
        check(os.path.isfile(table), "the installed game keeps no table in ~/.local/share/type5806")
        quit_on_title(g, "the installed game")


def kept_game(suite):
    """A game played in the window (Space, steer, Esc held) leaves one replay of its own in the
    folder's replays/, which the headless run verifies."""
    with Case(suite, "kept-game", 60) as c:
        folder = c.folder("kept", score_file=CLOSE_FILE)  # a table an Esc-ended game does not enter
        g = c.game(folder)
        start_game(g)
        g.hold("Up", lambda: g.ticks() >= 40, 5, "the ship steered")
        end_game_by_esc(g)
        g.key("Return")  # the result gives way to the table: the game's replay ends there
        replays = os.path.join(folder, "replays")

        def kept():
            names = sorted(f for f in os.listdir(replays) if f.endswith(".rec")) if os.path.isdir(replays) else []
            return names or None
        names = wait_for(kept, 5, "a replay in %s" % replays)
        check(len(names) == 1, "one game left %d replays: %s" % (len(names), names))
        check(re.fullmatch(r"\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d_\d{7}\.rec", names[0]) is not None,
              "the replay is not named by date, time and score: %s" % names[0])
        quit_on_title(g)
        r = run([suite.binary, "--headless", "--replay", os.path.join(replays, names[0])], capture=True,
                env=dict(os.environ, SDL_AUDIODRIVER="dummy"), check_rc=False, timeout=60)
        said = (r.stdout + r.stderr).decode(errors="replace").strip()
        check(r.returncode == 0 and "verified" in said, "the kept game does not verify: %s" % said[-300:])
        note("kept %s: %s" % (names[0], said.splitlines()[0] if said else ""))

# The game's menu: a panel 120 pixels wide in a cyan frame, centred on the picture.
MENU_LEFT, MENU_RIGHT = (CLIENT_W - 120) // 2, (CLIENT_W - 120) // 2 + 119


def menu_up(shot):
    """The menu's frame stands on both sides of the picture's middle."""
    def column(x):
        return len(shot.near(CYAN, (x, 60, x + 1, 190), tolerance=8))
    return column(MENU_LEFT) >= 30 and column(MENU_RIGHT) >= 30


def menu_chosen(shot):
    """The top of the chosen row's yellow marker, or None."""
    ys = [y for _x, y in shot.near(YELLOW, (MENU_LEFT + 2, 60, MENU_LEFT + 20, 190), tolerance=8)]
    return min(ys) if ys else None


def menu_key(g, key, until, what):
    """A key the menu takes (the game never hears it, so the record cannot say it came): sent
    to the focused window, then the picture waited on."""
    g.focus()
    g.case.xdo("key", "--delay", "0", key)
    return wait_for(lambda: (lambda p: p if until(p) else None)(g.shot("menu")), 3, what)


def verifies(suite, record, what):
    r = run([suite.binary, "--headless", "--replay", record], capture=True,
            env=dict(os.environ, SDL_AUDIODRIVER="dummy"), check_rc=False, timeout=60)
    check(r.returncode == 0, "%s does not verify: %s" % (what, r.stderr.decode(errors="replace").strip()[-300:]))


def menu(suite):
    with Case(suite, "menu", 60) as c:
        folder = c.folder()
        g = c.game(folder)
        start_game(g)
        g.wait_ticks(40)
        keys_before = len([l for l in g.record.lines() if l.startswith(("down ", "up ", "repeat "))])
        shot = menu_key(g, "Tab", menu_up, "the menu to open on Tab")
        first = menu_chosen(shot)
        check(first is not None, "the menu marks no row")
        # The game stands still while the menu is open: a second of sound goes by (the device
        # plays silence, the music held), and no tick fires, no picture changes.
        ticks = g.ticks()
        start = g.audio_pos()
        end = wait_audio(g, 1.0)
        silent(g.audio, start, end, "the music while the menu is open")
        check(g.ticks() == ticks, "the game ticked %d times with the menu open" % (g.ticks() - ticks))
        check(shot.differing(g.shot("menu-still"), 0) == 0, "the picture changed with the menu open")
        # Its keys move the mark and reach nothing else.
        down = menu_key(g, "Down", lambda p: (menu_chosen(p) or 0) > first, "Down to move the mark")
        menu_key(g, "Up", lambda p: menu_chosen(p) == first, "Up to move the mark back")
        check(menu_chosen(down) - first > 5, "the mark moved by %d pixels only" % (menu_chosen(down) - first))
        # Esc closes it; the game goes on where it stood.
        menu_key(g, "Escape", lambda p: not menu_up(p), "Esc to close the menu")
        lines = g.record.lines()
        keys_after = len([l for l in lines if l.startswith(("down ", "up ", "repeat "))])
        check(keys_after == keys_before, "the record heard %d keys of the menu" % (keys_after - keys_before))
        check(not game_ended(g, lines), "the game ended with the menu")
        g.wait_ticks(20)
        # The mouse: Resume under the pointer, a click closes the menu.
        shot = menu_key(g, "Tab", menu_up, "the menu to open again")
        w = g.window()
        c.xdo("mousemove", "--window", str(w), str(CLIENT_W // 2), str(menu_chosen(shot) + 6))
        c.xdo("click", "1")
        wait_for(lambda: not menu_up(g.shot("menu-clicked")), 3, "a click on Resume to close the menu")
        g.wait_ticks(20)
        # Quit: the last row; the program ends with 0 and the table saved.
        menu_key(g, "Tab", menu_up, "the menu to open for Quit")
        menu_key(g, "Up", lambda p: (menu_chosen(p) or 0) > first, "Up to wrap to Quit")
        g.case.xdo("key", "--delay", "0", "Return")
        check(g.wait_exit(5) == 0, "Quit did not end the program with status 0")
        check(os.path.isfile(os.path.join(folder, "Shoot.Dat")), "Quit left no score file")
        check(g.record.ended(), "the record has no end line")
        verifies(suite, g.record.path, "a record made with the menu opened in play")


# The menu's pages: panels of their own width in the same frame, centred.
OPTIONS_W, CONTROLS_W = 360, 380


def page_up(width):
    """The page's frame stands on both sides of the picture's middle."""
    left = (CLIENT_W - width) // 2

    def up(shot):
        def column(x):
            return len(shot.near(CYAN, (x, 30, x + 1, 220), tolerance=8))
        return column(left) >= 30 and column(left + width - 1) >= 30
    return up


def menu_from_bottom(g, rows, up, what):
    """The menu opened and its row rows up from the bottom chosen (Up from Resume wraps to
    Quit), its page then up."""
    menu_key(g, "Tab", menu_up, "the menu to open on Tab")
    for _ in range(rows):
        menu_key(g, "Up", lambda p: not up(p), "Up in the menu")
    return menu_key(g, "Return", up, "%s on Enter" % what)


def settings_hold(c, *lines, poke=None):
    """The settings file holds every one of the lines (the saver writes it in the background);
    poke() is called between looks."""
    path = os.path.join(c.env["XDG_CONFIG_HOME"], "type5806", "settings.ini")

    def held():
        if poke:
            poke()
        text = file_text(path) if os.path.isfile(path) else ""
        return all("\n%s\n" % l in text for l in lines) and text
    return wait_for(held, 5, "the settings file to hold %s" % ", ".join(lines))


def options(suite):
    """The options screen from the menu: Left lowers the music (and the page shows the window's
    own volume key's change), Left on the game's speed makes it
    Slow (20 ms), answered through the speed box as the player answers it, so that the game
    ticks at 20 ms, the score file keeps it and the record verifies; a click on Mute mutes; Right
    scales the window up at once. The music, the mute and the scale are in settings.ini."""
    with Case(suite, "options", 90, screen=HD) as c:
        folder = c.folder()
        g = c.game(folder, "--stats")
        g.wait_caption("TYPE-5806")
        w = g.window()
        check(c.geometry(w)[2:] == (CLIENT_W, CLIENT_H), "the window opened at %dx%d" % c.geometry(w)[2:])
        up = page_up(OPTIONS_W)

        def open_options():
            menu_from_bottom(g, 3, up, "the options page")
        open_options()
        left = (CLIENT_W - OPTIONS_W) // 2

        def mark(p):
            """The top of the chosen row's yellow marker, or None."""
            ys = [y for _x, y in p.near(YELLOW, (left + 4, 20, left + 14, CLIENT_H - 10), tolerance=8)]
            return min(ys) if ys else None
        first_mark = mark(c.screenshot(w, "options-page"))
        check(first_mark is not None, "the options page marks no row")
        before = [l for l in g.record.lines() if l.startswith(("down ", "up "))]
        for _ in range(3):
            g.case.xdo("key", "--delay", "0", "Left")
        settings_hold(c, "music = 70")
        keys = [l for l in g.record.lines() if l.startswith(("down ", "up "))]
        check(keys == before, "the record heard the options page's keys: %s" % keys[len(before):])
        for _ in range(10):
            g.case.xdo("key", "--delay", "0", "Down")
        g.case.xdo("key", "--delay", "0", "Left")
        wait_for(lambda: "answer 20" in g.record.lines(), 5, "the speed's answer in the record")
        lines = g.record.lines()
        events = [l for l in lines[:lines.index("answer 20") + 1] if l.startswith(("down ", "up ", "answer"))]
        check(events[-3:] == ["down F5", "up F5", "answer 20"], "the speed came without the box's key: %s" % events[-3:])
        check(not any(name == "Speed" for _, name in g.windows()), "the speed box showed a window")
        # The mouse: the pointer over a row chooses it, a click steps it on (Mute, the third row).
        speed_mark = mark(g.shot("options-speed"))
        row = (speed_mark - first_mark) / 10
        check(row > 5, "the speed's row is %s pixels below the first" % (speed_mark - first_mark))
        mute_mark = first_mark + round(2 * row)
        c.xdo("mousemove", "--window", str(w), str(CLIENT_W // 2), str(mute_mark + 4))
        wait_for(lambda: abs((mark(g.shot("options-pointer")) or -99) - mute_mark) <= 1, 3, "the pointer to choose Mute")
        c.xdo("click", "1")
        settings_hold(c, "music = 70", "mute = yes")
        menu_key(g, "Escape", lambda p: menu_up(p) and not up(p), "Esc back to the menu")
        menu_key(g, "Escape", lambda p: not menu_up(p), "Esc to close the menu")
        start_game(g)
        end_game_by_esc(g, after=125)  # two and a half seconds at Speed 20
        open_options()
        for _ in range(3):
            g.case.xdo("key", "--delay", "0", "Down")
        g.case.xdo("key", "--delay", "0", "Right")
        wait_size(c, w, (2 * CLIENT_W, 2 * CLIENT_H), "the window at twice the picture's size")
        check(up(picture_in(g.shot("options-scaled"), (0, 0), 2)[0]), "the options page is not up at twice the size")
        settings_hold(c, "music = 70", "mute = yes", "scale = 2")
        # The window's own volume key while the page is up: the page shows the new volume. (The
        # caption then says it until the next event, the menu holding the timers: the window is
        # taken by its id from here on.)
        value = (left + 180, first_mark - 4, left + 260, first_mark + 14)

        def music_shown(name):
            return set(picture_in(c.screenshot(w, name), (0, 0), 2)[0].near(WHITE, value, tolerance=8))
        shown = music_shown("options-music-70")
        check(len(shown) > 12, "no value shown beside the music's row")
        c.xdo("key", "--delay", "0", "minus")
        settings_hold(c, "music = 60", "mute = no", "scale = 2")  # a volume key ends the mute
        wait_for(lambda: music_shown("options-music-60") != shown, 3, "the page to show the volume the window's key set")
        c.close_request(w)
        check(g.wait_exit(5) == 0, "the close request did not end the program with status 0")
        check_ticking(g, 20, 60)
        last = file_text(os.path.join(folder, "Shoot.Dat")).split("\r\n")[5]
        check(last == " 20 ", "the saved speed line is %r, not ' 20 '" % last)
        verifies(suite, g.record.path, "a record with the speed set on the options page")


def controls(suite):
    """The controls screen binds pause to P: then F3 no longer pauses and P does. The pad's A
    bound to pause the same way (the button pressed while the screen waits) pauses too, and Y,
    which gave pause, takes A's charge. Both bindings are in settings.ini."""
    with Case(suite, "controls", 90, window_manager="openbox", screen=HD) as c:
        script = os.path.join(c.dir, "pad.txt")
        open(script, "w").close()

        def pad_says(*lines):
            with open(script, "a") as f:
                f.write("".join(l + "\n" for l in lines))
        g = c.game(c.folder(), env={"T5_SCRIPTED_PAD": script})
        w = wm_window(c, g)
        wait_for(lambda: wm_caption(c, w) == "TYPE-5806", 5, "the title's caption")
        up = page_up(CONTROLS_W)
        menu_from_bottom(g, 2, up, "the controls page")

        def waiting(p):
            """The page waits for a key: its hint and the action's key are red."""
            return up(p) and len(p.near(RED, (0, 20, CLIENT_W, CLIENT_H - 10), tolerance=8)) >= 12
        menu_key(g, "Right", up, "Right to pause's row")
        menu_key(g, "Return", waiting, "Enter to wait for pause's key")
        c.screenshot(w, "controls-waiting")
        menu_key(g, "Escape", lambda p: up(p) and not waiting(p), "Esc to cancel the wait")
        menu_key(g, "Return", waiting, "Enter to wait again")
        menu_key(g, "p", lambda p: up(p) and not waiting(p), "P to bind pause")
        settings_hold(c, "pause = P")
        menu_key(g, "Return", waiting, "Enter to wait for pause's pad button")
        pad_says("button a down")
        # The scripted pad's file is read once a pass of the window loop, which waits for an
        # event while the menu holds the timers: the pointer moved off the page wakes it.
        corner = [0]

        def poke():
            corner[0] ^= 1
            c.xdo("mousemove", "--window", str(w), str(corner[0]), "0")
        settings_hold(c, "pause = P", "a = F3", "y = X", poke=poke)
        pad_says("button a up")
        poke()
        c.screenshot(w, "controls-bound")
        menu_key(g, "Escape", lambda p: menu_up(p) and not up(p), "Esc back to the menu")
        menu_key(g, "Escape", lambda p: not menu_up(p), "Esc to close the menu")
        start_game(g)
        g.wait_ticks(20)

        def paused():
            return "-Pause" in wm_caption(c, w)
        # P's release, which came after P was bound, let go of P as its press gave it: the game
        # never hears a release of F3 it was not given.
        check(g.record.count("up F3") == 0, "the game heard F3 let go before any press of it")
        f3 = g.record.count("down F3")
        g.focus()
        c.xdo("key", "--delay", "0", "F3")
        g.sync()
        check(g.record.count("down F3") == f3 and not paused(), "F3 still pauses with pause bound to P")
        g.wait_ticks(5)  # still playing
        c.xdo("key", "--delay", "0", "p")
        wait_for(paused, 3, "P to pause (the record's F3)")
        check(g.record.count("down F3") == f3 + 1, "P did not come to the game as pause's F3")
        c.xdo("key", "--delay", "0", "p")
        wait_for(lambda: not paused(), 3, "P to resume")
        pad_says("button a down")
        wait_for(paused, 3, "the pad's A to pause")
        pad_says("button a up")
        c.close_request(w)
        check(g.wait_exit(5) == 0, "the close request did not end the program with status 0")
        verifies(suite, g.record.path, "a record made after the bindings changed")


# The Practice page: a panel 200 pixels wide in the menu's frame, centred on the picture.
PRACTICE_LEFT = (CLIENT_W - 200) // 2
PRACTICE_POINT = "late,ships=0,gauge=0"


def practice_panel(shot):
    """The Practice page's panel cut out of the picture, or None when it is not up: its frame's
    left and right columns, from the frame's top to its bottom."""
    left = sorted(y for _x, y in shot.near(CYAN, (PRACTICE_LEFT, 0, PRACTICE_LEFT + 1, CLIENT_H), 8))
    right = shot.near(CYAN, (PRACTICE_LEFT + 199, 0, PRACTICE_LEFT + 200, CLIENT_H), 8)
    if len(left) < 100 or len(right) < 100:
        return None
    return shot.crop((PRACTICE_LEFT, left[0], PRACTICE_LEFT + 200, left[-1] + 1))


def practice(suite):
    """A practice from the game's menu: the page's choices, Start, R starting the point again,
    the last ship lost and the page back at once with the same choices; the table and the score
    file untouched, and the run's record and each kept practice verify."""
    with Case(suite, "practice", 90) as c:
        folder = c.folder(score_file=CLOSE_SAVED)
        g = c.game(folder)
        g.wait_caption("TYPE-5806")
        menu_key(g, "Tab", menu_up, "the menu to open on Tab")
        # Practice comes after Resume and the pages before it, and before Quit: each row is tried
        # in turn, Esc coming back from another page.
        for _ in range(4):
            menu_key(g, "Down", lambda p: True, "Down to the next row")
            shot = menu_key(g, "Return", lambda p: not menu_up(p), "a page on Return")
            if practice_panel(shot) is not None:
                break
            menu_key(g, "Escape", menu_up, "Esc back to the menu")
        else:
            raise Failure("no row of the menu shows the Practice page")
        # The late boss fight (the fourth point): Return takes it and goes to Start; then up to
        # the spare ships, two fewer, and down to Start again.
        for key in ("Down", "Down", "Down", "Return", "Up", "Up", "Left", "Left", "Down", "Down"):
            menu_key(g, key, lambda p: practice_panel(p) is not None, "the page after " + key)
        chosen = practice_panel(g.shot("practice-chosen"))
        # Start, and F3 at once, inside the ship's entry: paused, the caption holds still to be read.
        g.focus()
        c.xdo("key", "--delay", "0", "Return", "F3")
        g.seen("practice " + PRACTICE_POINT, 1)
        g.wait_caption("TYPE-5806 Practice -Pause")
        # F3 and R: the point starts again, a practice line of its own and no key the rules hear.
        c.xdo("key", "--delay", "0", "F3")
        g.wait_caption("TYPE-5806 Practice")
        c.xdo("key", "--delay", "0", "r")
        lines = g.seen("practice " + PRACTICE_POINT, 2)
        check(g.record.count("(down|up) R", lines) == 0, "the record heard R")
        # Into the boss with no spare ship: the page comes back at once, as it was left.
        back = g.hold("Right", lambda: practice_panel(g.shot("practice-back")), 30,
                      "the Practice page back after the last ship")
        differ = back.differing(chosen, 0)
        check(differ == 0, "the page came back with other choices: %d pixels differ" % differ)
        check(g.caption() == "TYPE-5806", "the caption after the practice is %r" % g.caption())
        # Esc leaves the page for the title; Esc there quits.
        menu_key(g, "Escape", lambda p: practice_panel(p) is None, "Esc to leave the page")
        quit_on_title(g)
        check(c.read(os.path.join(folder, "Shoot.Dat")) == CLOSE_SAVED, "a practice changed the score file")
        verifies(suite, g.record.path, "the run's record with its practices")
        replays = os.path.join(folder, "replays")
        kept = sorted(os.listdir(replays)) if os.path.isdir(replays) else []
        check(len(kept) == 2, "two practices left %d replays: %s" % (len(kept), kept))
        for name in kept:
            path = os.path.join(replays, name)
            check(("\npractice %s\n" % PRACTICE_POINT) in c.read(path), "%s is not marked as a practice" % name)
            verifies(suite, path, "the kept practice " + name)


STAGE1_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "replays", "stage1.script")
WATCH_LINE = re.compile(r"watch: (playing|paused|at the end|stopped) (\S+) at (\d+) ms, tick (\d+)")


def stage1_until(ticks):
    """The stage1 replay's key script up to its tick count ticks (the last ticks line cut there)."""
    out, n = [], 0
    for line in open(STAGE1_SCRIPT).read().splitlines():
        if line.startswith("ticks "):
            take = min(int(line.split()[1]), ticks - n)
            if take <= 0:
                break
            line, n = "ticks %d" % take, n + take
        elif line.startswith("expect "):
            continue
        out.append(line)
    return "\n".join(out)


def watch_reports(g):
    with open(g.out, encoding="utf-8", errors="replace") as f:
        return [m.groups() for m in map(WATCH_LINE.match, f.read().splitlines()) if m]


def watch_key(c, g, key, state=None, rate=None):
    """A watching key, and the watcher's report of it: (state, speed, ms, tick)."""
    before = len(watch_reports(g))
    g.focus()
    c.xdo("key", "--delay", "0", key)

    def reported():
        check(g.alive(), "the watcher ended (status %s): %s" % (g.proc.poll(), g.stderr().strip()[-300:]))
        got = watch_reports(g)
        return got[before] if len(got) > before else None
    got = wait_for(reported, 10, "the watcher's report of %s" % key)
    state_, rate_, ms, tick = got
    check(state is None or state_ == state, "after %s the watcher is %s, not %s" % (key, state_, state))
    check(rate is None or rate_ == rate, "after %s the watcher plays at %s, not %s" % (key, rate_, rate))
    return state_, rate_, int(ms), int(tick)


def watch(suite):
    """Watching a record in the window, fullscreen so that the bar is in the margin: pause, a
    tick forward, a speed, seeks back and forward, Home and End, Esc. The picture after a seek
    is the headless run's at the same tick, so the watching keys never reached the rules."""
    with Case(suite, "watch", 90) as c:
        rec = os.path.join(c.dir, "watched.rec")
        env = dict(os.environ, SDL_AUDIODRIVER="dummy")
        env.pop("DISPLAY", None)
        run([suite.binary, "--headless", "--folder", c.folder("recorded"), "--record", rec],
            stdin=(stage1_until(1000) + "\nclose\n").encode(), env=env, timeout=60)
        g = c.game(c.folder(), "--replay", rec, "--fullscreen", record=False)
        wait_for(lambda: watch_reports(g) or None, 10, "the watcher's first report")
        _, _, _, tick = watch_key(c, g, "space", "paused", "1x")
        _, _, _, after = watch_key(c, g, "Right", "paused")
        check(after == tick + 1, "Right while paused went from tick %d to %d, not one tick" % (tick, after))
        watch_key(c, g, "5", "paused", "4x")
        _, _, at, _ = watch_key(c, g, "space", "playing", "4x")
        t0 = time.monotonic()
        # At four times the pace the rest of the record plays out in a quarter of its time.
        end = wait_for(lambda: next((r for r in watch_reports(g) if r[0] == "at the end"), None), 20,
                       "the end of the record at 4x")
        rate = (int(end[2]) - at) / 1000 / (time.monotonic() - t0)
        note("4x: %.1f s of the record in %.2f s" % ((int(end[2]) - at) / 1000, time.monotonic() - t0))
        check(2.5 <= rate <= 6, "at 4x the record played %.1f times as fast as the clock" % rate)
        length = int(end[2])
        _, _, back, _ = watch_key(c, g, "Left", "paused")
        check(back <= length - 5000 and back > length - 5500, "Left at %d ms went to %d ms" % (length, back))
        _, _, _, tick = watch_key(c, g, "Right", "paused")  # lands just after a tick
        shot = c.screenshot(g.window(), "seek-back")
        k = min(SCREEN_W // CLIENT_W, SCREEN_H // CLIENT_H)
        at = ((SCREEN_W - k * CLIENT_W) // 2, (SCREEN_H - k * CLIENT_H) // 2)
        picture, _ = picture_in(shot, at, k)
        ref = c.headless(c.folder("ref"), stage1_until(tick) + "\nscreenshot seek", "watch")["seek"]
        lit = CLIENT_W * CLIENT_H - len(ref.near((0, 0, 0), (0, 0, CLIENT_W, CLIENT_H), tolerance=0))
        check(lit > 1000, "the headless picture at tick %d is nearly black (%d pixels lit)" % (tick, lit))
        differ = picture.differing(ref, tolerance=0)
        check(differ == 0, "after a seek back, tick %d: %d pixels differ from the headless picture" % (tick, differ))
        bar = shot.near((200, 200, 200), (0, 0, SCREEN_W, at[1]), tolerance=60)
        check(len(bar) >= 30, "no bar in the margin above the picture (%d pixels)" % len(bar))
        note("tick %d after a seek back is the headless picture; the bar in the margin" % tick)
        _, _, home, tick = watch_key(c, g, "Home", "paused")
        check((home, tick) == (0, 0), "Home went to %d ms, tick %d" % (home, tick))
        _, _, fwd, _ = watch_key(c, g, "space", "playing")
        _, _, fwd, _ = watch_key(c, g, "Right", "playing")
        check(fwd >= 5000, "Right while playing went to %d ms only" % fwd)
        watch_key(c, g, "End", "at the end")
        g.focus()
        c.xdo("key", "Escape")
        check(g.wait_exit(10) == 0, "Esc did not end the watcher with status 0")


# The replays screen: a panel 376 pixels wide, each change one line on standard output.
REPLAYS_LEFT = (CLIENT_W - 376) // 2
REPLAYS_LINE = re.compile(r"replays: (\d+) games(?:, row (\d+) chosen: (\S+))?(?:, asking: (yes|no))?$")
RED = (255, 0, 0)
ONE_GAME = ("press Space\nticks 120\ndown Right\nticks 50\nup Right\ndown Esc\nticks 40\nup Esc\n"
            "wait 500\npress Enter\nwait 500\n")


def keep_games(c, folder, games, game=ONE_GAME):
    """Games played headless into the folder's replays/, kept as the window keeps them."""
    env = dict(os.environ, SDL_AUDIODRIVER="dummy", T5_KEEP_GAMES="50")
    env.pop("DISPLAY", None)
    run([c.suite.binary, "--headless", "--folder", folder], stdin="press Space\n".join([game] * games).encode(),
        env=env, timeout=60)
    replays = os.path.join(folder, "replays")
    names = sorted(f for f in os.listdir(replays) if f.endswith(".rec"))
    check(len(names) == games, "%d games kept %d replays: %s" % (games, len(names), names))
    return replays, names


def replays_said(g):
    with open(g.out, encoding="utf-8", errors="replace") as f:
        return [l for l in f.read().splitlines() if l.startswith("replays: ")]


def replays_key(c, g, key, what, until=lambda m, said: True):
    """A key to the replays screen, and its report after it: (games, row, stamp, asking) and the
    lines said since the key."""
    before = len(replays_said(g))
    g.focus()
    c.xdo("key", "--delay", "0", key)

    def reported():
        check(g.alive(), "the program ended (status %s): %s" % (g.proc.poll(), g.stderr().strip()[-300:]))
        said = replays_said(g)[before:]
        for line in said:
            m = REPLAYS_LINE.match(line)
            if m and until(m.groups(), said):
                return m.groups(), said
        return None
    return wait_for(reported, 5, "the replays screen's report of %s: %s" % (key, what))


def replays_up(shot):
    """The replays panel's frame stands at both edges of the picture."""
    def column(x):
        return len(shot.near(CYAN, (x, 20, x + 1, 230), tolerance=8))
    return column(REPLAYS_LEFT) >= 100 and column(REPLAYS_LEFT + 375) >= 100


def replays(suite):
    """The replays screen from the game's menu in play: the kept games listed, a damaged file named
    in the list, a deletion after yes and none after no, back to the game, which goes on and whose
    record verifies; then --replays opening the window on the screen."""
    with Case(suite, "replays", 120) as c:
        c.xdo("mousemove", "0", "0")  # the pointer off the window: only keys choose here
        folder = c.folder("kept", score_file=CLOSE_FILE)
        replays, names = keep_games(c, folder, 2)
        damaged = os.path.join(replays, "2026-12-01_10-00-00_0000100.rec")
        with open(damaged, "w") as f:
            f.write("not a record\n")
        g = c.game(folder)
        start_game(g)
        g.wait_ticks(20)
        menu_key(g, "Tab", menu_up, "the menu to open on Tab")
        ticks = g.ticks()
        menu_key(g, "Down", lambda p: menu_chosen(p) is not None, "Down to Replays")
        (games, row, stamp, _), said = replays_key(c, g, "Return", "the list")
        check(games == "3" and row == "1" and stamp == names[-1][:19],
              "the list opened on %s games, row %s (%s), not 3 with the newest first" % (games, row, stamp))
        check(any(l.startswith("replays: damaged " + damaged) for l in said),
              "the damaged file is not named: %s" % said)
        shot = wait_for(lambda: (lambda p: p if replays_up(p) else None)(g.shot("replays")), 3, "the replays panel")
        check(len(shot.near(RED, (REPLAYS_LEFT, 40, REPLAYS_LEFT + 376, 230), tolerance=40)) > 30,
              "the damaged row is not marked in red")
        # The damaged game is the oldest: the last row. No, then yes.
        replays_key(c, g, "End", "the last row", lambda m, s: m[1] == "3")
        replays_key(c, g, "Delete", "the question", lambda m, s: m[3] == "no")
        replays_key(c, g, "Escape", "Esc answering no", lambda m, s: m[3] is None)
        check(os.path.exists(damaged), "Esc on the question deleted the file")
        replays_key(c, g, "Delete", "the question again", lambda m, s: m[3] == "no")
        replays_key(c, g, "Right", "yes marked", lambda m, s: m[3] == "yes")
        (games, row, _, _), said = replays_key(c, g, "Return", "the deletion", lambda m, s: m[3] is None)
        check(games == "2" and row == "2", "after the deletion: %s games, row %s" % (games, row))
        check(not os.path.exists(damaged) and any(l == "replays: deleted " + damaged for l in said),
              "the file was not deleted: %s" % said)
        replays_key(c, g, "Delete", "a question on the second game", lambda m, s: m[3] == "no")
        replays_key(c, g, "n", "N answering no", lambda m, s: m[3] is None)
        check(sorted(f for f in os.listdir(replays) if f.endswith(".rec")) == names, "no answered yet a game went")
        # Esc goes back to the menu, Esc again to the game, which goes on where it stood.
        menu_key(g, "Escape", menu_up, "Esc back to the menu")
        check(g.ticks() == ticks, "the game ticked %d times under the screen" % (g.ticks() - ticks))
        menu_key(g, "Escape", lambda p: not menu_up(p), "Esc to close the menu")
        g.wait_ticks(20)
        check(not game_ended(g, g.record.lines()), "the game ended under the replays screen")
        menu_key(g, "Tab", menu_up, "the menu to open for Quit")
        menu_key(g, "Up", lambda p: menu_chosen(p) is not None, "Up to wrap to Quit")
        g.case.xdo("key", "--delay", "0", "Return")
        check(g.wait_exit(5) == 0, "Quit did not end the program with status 0")
        verifies(suite, g.record.path, "a record made with the replays screen opened in play")
        # --replays: the window opens on the screen; Esc goes on to the title.
        g = c.game(folder, "--replays", tag="first")
        (games, row, _, _), _ = wait_for(lambda: (lambda s: (REPLAYS_LINE.match(s[0]).groups(), s) if s else None)(replays_said(g)),
                                         10, "the screen's first report")
        # The game just played, quit in play, is kept too.
        check(games == "3" and row == "1", "--replays opened on %s games, row %s" % (games, row))
        wait_for(lambda: replays_up(g.shot("first")), 3, "the replays panel at the start")
        firings = g.record.firings("D")
        menu_key(g, "Escape", lambda p: not replays_up(p) and not menu_up(p), "Esc to leave the screen")
        wait_for(lambda: g.record.firings("D") > firings + 5, 5, "the title's timer to go on")
# ---------------------------------------------------------------------------------------------
# Sound through a real sound server: PulseAudio (or PipeWire's PulseAudio server) with a null
# sink, started by the case with a runtime folder of its own under the case's folder, never the
# user's. What the sink's monitor records (parec) is compared with what the same program mixes
# through SDL's disk driver: the mixer's output, sample for sample, after the server's path.

class SoundServer:
    """A sound server of the case's own: `pulseaudio`, or `pipewire` (with WirePlumber and
    pipewire-pulse, on a session bus of its own from dbus-run-session)."""

    def __init__(self, c, kind="pulseaudio"):
        self.c, self.kind = c, kind
        self.run_dir = os.path.join(c.dir, "sound-run")
        os.makedirs(self.run_dir, mode=0o700, exist_ok=True)
        home = os.path.join(c.dir, "sound-home")
        os.makedirs(home, exist_ok=True)
        self.socket = os.path.join(self.run_dir, "pulse", "native") if kind == "pipewire" else os.path.join(self.run_dir, "native")
        # A music cache of the game's own, as the reference's: where no entry was rendered ahead
        # (a sanitizer build), each renders the piece and plays it as rendered, and the two agree.
        self.env = dict(c.env, XDG_RUNTIME_DIR=self.run_dir, HOME=home, PULSE_SERVER="unix:" + self.socket,
                        XDG_CACHE_HOME=os.path.join(c.dir, "game-cache"))
        self.env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.proc = None
        self.starts = 0

    def start(self):
        self.starts += 1
        log = os.path.join(self.c.dir, "%s-%d.log" % (self.kind, self.starts))
        if self.kind == "pipewire":
            # The graph at the mixer's rate, so that nothing is resampled on the way.
            conf = os.path.join(self.env["XDG_CONFIG_HOME"], "pipewire", "pipewire.conf.d")
            os.makedirs(conf, exist_ok=True)
            with open(os.path.join(conf, "rate.conf"), "w") as f:
                f.write("context.properties = { default.clock.rate = %d default.clock.allowed-rates = [ %d ] }\n"
                        % (AUDIO_RATE, AUDIO_RATE))
            script = "pipewire & wireplumber & pipewire-pulse & wait"
            self.proc = self.c.spawn(["dbus-run-session", "--", "sh", "-c", script], stderr=log, env=self.env)
        else:
            self.proc = self.c.spawn(["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                                      "-L", "module-null-sink sink_name=t5 rate=%d" % AUDIO_RATE,
                                      "-L", "module-native-protocol-unix auth-anonymous=1 socket=%s" % self.socket,
                                      "--log-target=stderr"], stderr=log, env=self.env)
        wait_for(lambda: self.pactl("info") is not None, 10, "the %s server to answer (%s)" % (self.kind, log))
        wait_for(self._null_sink_default, 10, "the null sink as the default")

    def _null_sink_default(self):
        """PipeWire's sink is made through pactl, and asked again to be the default until the
        session manager, which may come up after the server, keeps it so."""
        if self.kind == "pipewire":
            if "t5" not in (self.pactl("list", "short", "sinks") or ""):
                self.pactl("load-module", "module-null-sink", "sink_name=t5", "rate=%d" % AUDIO_RATE)
            self.pactl("set-default-sink", "t5")
        return "t5" in (self.pactl("get-default-sink") or "")

    def kill(self):
        """The server gone at once, as a crash would end it."""
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.proc.wait(timeout=5)
        wait_for(lambda: self.pactl("info") is None, 5, "the %s server to be gone" % self.kind)

    def pactl(self, *args):
        """pactl's answer, or None when the server does not answer."""
        r = run(["pactl"] + list(args), capture=True, env=self.env, check_rc=False, timeout=20)
        return r.stdout.decode(errors="replace") if r.returncode == 0 else None

    def streams(self):
        return len((self.pactl("list", "short", "sink-inputs") or "").splitlines())

    def record(self, name):
        """The sink's monitor recorded into a file of the case."""
        path = os.path.join(self.c.dir, name + ".raw")
        self.c.spawn(["parec", "-d", "t5.monitor", "--raw", "--format=s16le", "--rate=%d" % AUDIO_RATE,
                      "--channels=2", "--latency-msec=20", "--file-format=raw"], stdout=path, env=self.env)
        return path

    def game(self, folder, *args, tag="game"):
        """The program on the folder, its sound through this server, recording its run."""
        out, err = os.path.join(self.c.dir, tag + ".out"), os.path.join(self.c.dir, tag + ".err")
        rec = os.path.join(self.c.dir, tag + ".rec")
        env = dict(self.env, SDL_AUDIODRIVER="pulseaudio")
        p = self.c.spawn([self.c.suite.binary, "--folder", folder, "--record", rec] + list(args), stdout=out,
                         stderr=err, env=env)
        self.c.games.append(Game(self.c, p, folder, None, out, err, rec))
        return self.c.games[-1]


def frames_of(raw):
    """Stereo frames of 16-bit audio, one 32-bit number each, and those that are not silence."""
    frames = array.array("i")
    frames.frombytes(raw[:len(raw) - len(raw) % AUDIO_FRAME])
    return frames


def heard(raw):
    """The audio with its silent frames left out: where silence fell (a device gone, the feeder
    behind on a busy machine) differs between two runs; the sound does not."""
    return array.array("i", [f for f in frames_of(raw) if f]).tobytes()


def reference_sound(c, seconds):
    """The title music as the program mixes it, through the disk driver (as fast as it goes),
    with its silence left out: at least `seconds` of it."""
    g = c.game(c.folder("ref"), tag="ref", env={"SDL_DISKAUDIODELAY": "1", "XDG_CACHE_HOME": os.path.join(c.dir, "ref-cache")},
               record=False)
    need = seconds * AUDIO_RATE * AUDIO_FRAME

    def enough():
        if g.audio_pos() < need:
            return None
        sound = heard(Case.read(g.audio, binary=True))
        return sound if len(sound) >= need else None
    sound = wait_for(enough, 30, "%.0f s of the title music from the disk driver" % seconds, interval=0.5)
    c.stop(g.proc)
    return sound


CHUNK = 1024 * AUDIO_FRAME  # 23 ms


def placed_chunks(recorded, sound, start=0):
    """For each whole chunk of the recording that holds no silent frame: where it lies in the
    reference (a frame index), or -1 when it is found nowhere. As (frame in the recording, frame in
    the reference) pairs."""
    out = []
    for at in range(start - start % CHUNK, len(recorded) - CHUNK + 1, CHUNK):
        piece = recorded[at:at + CHUNK]
        if 0 in frames_of(piece):
            continue
        k = sound.find(piece)
        out.append((at // AUDIO_FRAME, k // AUDIO_FRAME if k >= 0 and k % AUDIO_FRAME == 0 else -1))
    return out


def recorded_sound(path, seconds, what):
    """Waits until the recording holds `seconds` of sound; its bytes then, and the moment its
    first frame was recorded. A monitor runs on the sink's clock and records silence when nothing
    plays, so a frame's place in the file tells when it was played; parec writes a little after,
    so the earliest moment that each look at the file allows is taken."""
    need = seconds * AUDIO_RATE * AUDIO_FRAME
    origin = []

    def enough():
        raw = Case.read(path, binary=True)
        if raw:
            origin.append(time.monotonic() - len(raw) / AUDIO_FRAME / AUDIO_RATE)
        return raw if len(heard(raw)) >= need else None
    raw = wait_for(enough, seconds * 3 + 5, what, interval=0.1)
    return raw, min(origin)


def exact(pairs, what):
    """Every chunk is found in the reference, each right after the one before it."""
    check(len(pairs) >= 40, "%s: only %d chunks of sound to compare" % (what, len(pairs)))
    missing = [f for f, k in pairs if k < 0]
    check(not missing, "%s: %d of %d chunks of 23 ms are not the mixer's sound (the first at %.2f s)"
          % (what, len(missing), len(pairs), missing[0] / AUDIO_RATE if missing else 0))
    steps = [(b[0] - a[0], b[1] - a[1]) for a, b in zip(pairs, pairs[1:]) if b[0] - a[0] == CHUNK // AUDIO_FRAME]
    check(all(r == k for r, k in steps), "%s: the chunks come in another order than the piece's" % what)
    note("%s: %d chunks of 23 ms sample for sample as mixed" % (what, len(pairs)))


def said(g, text):
    return sum(1 for line in g.stderr().splitlines() if text in line)


def sound_server_title(suite, kind="pulseaudio"):
    """The title music through the server arrives sample for sample as the mixer mixed it."""
    with Case(suite, "%s-title" % kind, 90) as c:
        server = SoundServer(c, kind)
        server.start()
        recording = server.record("monitor")
        g = server.game(c.folder())
        g.wait_caption("TYPE-5806", timeout=10)
        wait_for(lambda: server.streams() == 1, 10, "the game's stream on the server")
        raw, _ = recorded_sound(recording, 3, "3 s of the title music on the sink's monitor")
        exact(placed_chunks(raw, reference_sound(c, 10)), "the title music through %s" % kind)
        check(not said(g, "went away"), "the program lost its device: %s" % g.stderr())
        quit_on_title(g)


def where_in_piece(pairs, began):
    """The last placed chunk's frame in the piece and the moment it was played."""
    placed = [(f, k) for f, k in pairs if k >= 0]
    check(placed, "no chunk of the recording is the mixer's sound")
    f, k = placed[-1]
    return k, began + f / AUDIO_RATE


def sound_server_restart(suite, kind="pulseaudio"):
    """The server killed under the game and started again: the game says so, plays on silent,
    and is heard again once the server is back, with the music where the game's clock says."""
    with Case(suite, "%s-restart" % kind, 150) as c:
        server = SoundServer(c, kind)
        server.start()
        first = server.record("before")
        g = server.game(c.folder())
        g.wait_caption("TYPE-5806", timeout=10)
        raw, began1 = recorded_sound(first, 2, "2 s of the title music before the server goes")
        sound = reference_sound(c, 40)
        at1, wall1 = where_in_piece(placed_chunks(raw, sound), began1)
        server.kill()
        wait_for(lambda: said(g, "the sound device went away") == 1, 10, "the program to say its sound is gone")
        # Six seconds by the game's own clock (the attract cycle's timer), the game going on.
        start = g.record.firings("D")
        wait_for(lambda: g.record.firings("D") >= start + 60 or not g.alive(), 20, "the title's timer to fire 60 times")
        check(g.alive(), "the program ended without its sound server: %s" % g.stderr())
        server.start()
        second = server.record("after")
        wait_for(lambda: said(g, "the sound is back") >= 1, 10, "the program to say its sound is back")
        wait_for(lambda: server.streams() == 1, 10, "the game's stream on the new server")
        raw, began2 = recorded_sound(second, 2, "2 s of the title music after the server is back")
        pairs = placed_chunks(raw, sound)
        # A server may ramp a new stream's first frames in (PipeWire did, once in a few runs
        # under load): the first chunk the monitor heard may be the ramp, and every other must
        # be the mixer's sound exactly.
        if pairs and pairs[0][1] < 0:
            note("the first chunk after the restart is not the mixer's sound: a ramp, left out")
            pairs = pairs[1:]
        exact(pairs, "the title music after the restart")
        at2, wall2 = where_in_piece(pairs, began2)
        moved, passed = (at2 - at1) / AUDIO_RATE, wall2 - wall1
        note("the music moved on %.2f s in %.2f s of the clock, the server gone for some 6 s" % (moved, passed))
        # A new stream on a null sink is held up to the sink's largest latency (2 s) before it
        # plays; the music meanwhile waits. Had it stopped while the server was gone, it would
        # be behind by that and the six seconds too.
        check(passed - 2.5 <= moved <= passed + 0.5,
              "the music moved on %.2f s while the clock moved %.2f s" % (moved, passed))
        # A server that settles as it starts (PipeWire's session manager comes up beside it) may
        # take the stream away once more: each loss is said once, and each return.
        lines = [l for l in g.stderr().splitlines() if "went away" in l or "the sound is back" in l]
        check(lines and len(lines) % 2 == 0 and all(("went away" in l) == (i % 2 == 0) for i, l in enumerate(lines)),
              "not one line for each loss and each return: %s" % g.stderr())
        quit_on_title(g)


def watch_left(g, before):
    """The watcher's line that it left and put the game back, said after before lines."""
    def left():
        with open(g.out, encoding="utf-8", errors="replace") as f:
            lines = f.read().splitlines()[before:]
        return next((l for l in lines if l.startswith("watch: left")), None)
    return wait_for(left, 10, "the watcher to leave and put the game back")


def out_lines(g):
    with open(g.out, encoding="utf-8", errors="replace") as f:
        return len(f.read().splitlines())


def replays_watch(suite):
    """A kept game watched from the replays screen in play, in the same window: pause, a tick
    forward, a speed, seeks, Home and End, its end taking the screen back, Esc; then back to the
    game, which goes on where it stood; the record and the game's own kept replay verify."""
    with Case(suite, "replays-watch", 120) as c:
        c.xdo("mousemove", "0", "0")
        folder = c.folder("kept", score_file=CLOSE_FILE)
        long_game = ("seed 7\npress Space\nticks 400\ndown Up\nticks 200\nup Up\nticks 300\ndown Esc\nticks 40\n"
                     "up Esc\nwait 500\npress Enter\nwait 500\n")
        replays, names = keep_games(c, folder, 1, long_game)
        g = c.game(folder)
        start_game(g)
        g.wait_ticks(20)
        menu_key(g, "Tab", menu_up, "the menu to open on Tab")
        ticks = g.ticks()
        menu_key(g, "Down", lambda p: menu_chosen(p) is not None, "Down to Replays")
        replays_key(c, g, "Return", "the list")
        before = len(watch_reports(g))
        g.focus()
        c.xdo("key", "--delay", "0", "Return")
        wait_for(lambda: len(watch_reports(g)) > before or None, 10, "the watcher's first report")
        check(watch_reports(g)[before][:3] == ("playing", "1x", "0"), "watching began %s" % (watch_reports(g)[before],))
        shot = wait_for(lambda: (lambda p: p if not replays_up(p) and not menu_up(p) else None)(g.shot("watching")), 3,
                        "the watched game in the picture, no panel over it")
        _, _, _, tick = watch_key(c, g, "space", "paused", "1x")
        _, _, _, after = watch_key(c, g, "Right", "paused")
        check(after == tick + 1, "Right while paused went from tick %d to %d, not one tick" % (tick, after))
        watch_key(c, g, "6", "paused", "8x")
        _, _, at, _ = watch_key(c, g, "space", "playing", "8x")
        _, _, fwd, _ = watch_key(c, g, "Right", "playing")
        check(fwd >= at + 5000, "Right while playing went from %d to %d ms" % (at, fwd))
        _, _, back, _ = watch_key(c, g, "Left", "playing")
        check(back <= fwd, "Left went from %d to %d ms" % (fwd, back))
        _, _, home, tick = watch_key(c, g, "Home", "playing")
        check((home, tick) == (0, 0), "Home went to %d ms, tick %d" % (home, tick))
        # At its end the screen comes back by itself.
        lines = out_lines(g)
        watch_key(c, g, "End", "at the end")
        watch_left(g, lines)
        wait_for(lambda: replays_up(g.shot("back")), 5, "the replays screen back after the end")
        # Watched again, left by Esc.
        before = len(watch_reports(g))
        replays_key(c, g, "Return", "watching again", lambda m, s: len(watch_reports(g)) > before)
        lines = out_lines(g)
        g.focus()
        c.xdo("key", "--delay", "0", "Escape")
        watch_left(g, lines)
        shot = wait_for(lambda: (lambda p: p if replays_up(p) else None)(g.shot("back-esc")), 5,
                        "the replays screen back after Esc")
        # The mouse: a click on the chosen row watches it too.
        marks = [y for _x, y in shot.near(YELLOW, (REPLAYS_LEFT + 2, 30, REPLAYS_LEFT + 16, 220), tolerance=8)]
        check(marks, "the list marks no row")
        before = len(watch_reports(g))
        c.xdo("mousemove", "--window", str(g.window()), str(CLIENT_W // 2), str(min(marks) + 4))
        c.xdo("click", "1")
        wait_for(lambda: len(watch_reports(g)) > before or None, 10, "a click on the row to watch it")
        lines = out_lines(g)
        g.focus()
        c.xdo("key", "--delay", "0", "Escape")
        watch_left(g, lines)
        c.xdo("mousemove", "0", "0")
        wait_for(lambda: replays_up(g.shot("back-click")), 5, "the replays screen back after the click's watching")
        menu_key(g, "Escape", menu_up, "Esc back to the menu")
        check(g.ticks() == ticks, "the game ticked %d times while a replay was watched" % (g.ticks() - ticks))
        menu_key(g, "Escape", lambda p: not menu_up(p), "Esc to close the menu")
        g.wait_ticks(20)
        check(not game_ended(g, g.record.lines()), "the game ended with the watching")
        menu_key(g, "Tab", menu_up, "the menu to open for Quit")
        menu_key(g, "Up", lambda p: menu_chosen(p) is not None, "Up to wrap to Quit")
        g.case.xdo("key", "--delay", "0", "Return")
        check(g.wait_exit(5) == 0, "Quit did not end the program with status 0")
        verifies(suite, g.record.path, "a record made with a replay watched in the middle of play")
        own = [f for f in sorted(os.listdir(replays)) if f.endswith(".rec") and f not in names]
        check(len(own) == 1, "the game played kept %d replays: %s" % (len(own), own))
        verifies(suite, os.path.join(replays, own[0]), "the game's own kept replay, watched from")


CASES = [
    ("startup", startup),
    ("second-copy", second_copy),
    ("boxes-language", boxes_language),
    ("play", play),
    ("high-score", high_score),
    ("speed", speed),
    ("minimize", minimize),
    ("missing-sheet", missing_sheet),
    ("icon-pipe", icon_pipe),
    ("close", close_anywhere),
    ("kept-game", kept_game),
    ("watch", watch),
    ("window-scaling", window_scaling),
    ("frame-centred-openbox", lambda suite: frame_centred(suite, "openbox")),
    ("frame-centred-fluxbox", lambda suite: frame_centred(suite, "fluxbox")),
    ("fullscreen-i3", fullscreen_follows_i3),
    ("fullscreen-no-wm", fullscreen_no_wm),
    ("fullscreen-no-shm", lambda suite: fullscreen_no_wm(suite, shared_memory=False)),
    ("depth-16", depth_16),
    ("pad", pad),
    ("focus-pause", focus_pause),
    ("screenshot-key", screenshot_key),
    ("volume-keys", volume_keys),
    ("quit-with-box", quit_with_box_open),
    ("held-return", held_return),
    ("display-lost", display_lost),
    ("desktop-entry", desktop_entry),
    ("menu", menu),
    ("replays", replays),
    ("replays-watch", replays_watch),
    ("options", options),
    ("controls", controls),
    ("practice", practice),
    ("window-destroyed", window_destroyed),
    ("resize-no-wm", resize_no_wm),
    # The boxes under managers that map their frame only after the window.
    ("speed-frame", lambda suite: speed(suite, "frame")),
    ("high-score-frame", lambda suite: high_score(suite, "frame")),
    ("second-copy-frame", lambda suite: second_copy(suite, "frame")),
    ("speed-fluxbox", lambda suite: speed(suite, "fluxbox")),
    ("high-score-fluxbox", lambda suite: high_score(suite, "fluxbox")),
    ("second-copy-fluxbox", lambda suite: second_copy(suite, "fluxbox")),
    # Sound through a real sound server.
    ("pulse-title", sound_server_title),
    ("pulse-restart", sound_server_restart),
    ("pipewire-title", lambda suite: sound_server_title(suite, "pipewire")),
    ("pipewire-restart", lambda suite: sound_server_restart(suite, "pipewire")),
]
# Fullscreen with no window manager (the program places its window itself through Xlib; the
# watching case is fullscreen so that its bar has a margin), the lost display, a destroyed window,
# the boxes under managers that map their frame late (Xlib's handlers, which keep an error on
# a focus request from ending the program), and the frame's size and the manager's fullscreen,
# which the program reads through Xlib.
NEEDS_X11 = {"fullscreen-no-wm", "fullscreen-no-shm", "depth-16", "display-lost", "window-destroyed",
             "watch", "speed-frame", "high-score-frame", "second-copy-frame", "speed-fluxbox",
             "high-score-fluxbox", "second-copy-fluxbox", "frame-centred-openbox", "frame-centred-fluxbox",
             "fullscreen-i3"}
# The programs each sound server's cases need: a case whose programs are not all installed is
# skipped by name, with a line.
NEEDS_PROGRAMS = {
    "pulse-title": ("pulseaudio", "pactl", "parec"),
    "pulse-restart": ("pulseaudio", "pactl", "parec"),
    "pipewire-title": ("pipewire", "wireplumber", "pipewire-pulse", "dbus-run-session", "pactl", "parec"),
    "pipewire-restart": ("pipewire", "wireplumber", "pipewire-pulse", "dbus-run-session", "pactl", "parec"),
}
