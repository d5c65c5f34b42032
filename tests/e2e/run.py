"""Runs the window suite: python3 run.py TYPE5806 [CASE ...]

Screenshots (PNG) go to $T5_E2E_ARTIFACTS, or to e2e-artifacts beside the executable. The
program presents by the path T5_PRESENT names (x11 or renderer, its own default when unset);
T5_X11=OFF skips the cases that need the program's X11 helpers.
Exit status 0 only when every case passed and no process of the suite is left running.
"""
import os
import shutil
import sys
import time
import traceback

import harness
from cases import CASES, NEEDS_PROGRAMS, NEEDS_X11


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    binary = argv[1]
    wanted = argv[2:]
    unknown = [w for w in wanted if w not in dict(CASES)]
    if unknown:
        sys.exit("unknown case %s; the cases are %s" % (", ".join(unknown), ", ".join(n for n, _ in CASES)))
    artifacts = os.environ.get("T5_E2E_ARTIFACTS") or os.path.join(os.path.dirname(os.path.abspath(binary)), "e2e-artifacts")
    harness.install_signal_handlers()
    suite = harness.Suite(binary, artifacts)
    passed, failed = [], []
    began = time.monotonic()
    # A program built without Xlib (T5_X11=OFF, as ctest says) can neither place its window
    # where no window manager does nor catch a lost display.
    without_x11 = os.environ.get("T5_X11", "").upper() in ("OFF", "0", "NO", "FALSE")
    try:
        for name, case in CASES:
            if wanted and name not in wanted:
                continue
            if without_x11 and name in NEEDS_X11:
                print("SKIP %-14s built without X11 (T5_X11=OFF)" % name, flush=True)
                continue
            missing = [p for p in NEEDS_PROGRAMS.get(name, ()) if not shutil.which(p)]
            if missing:
                print("SKIP %-14s %s not installed (scripts/setup.sh installs it)" % (name, ", ".join(missing)), flush=True)
                continue
            t0 = time.monotonic()
            try:
                case(suite)
                passed.append(name)
                print("PASS %-14s %5.1f s" % (name, time.monotonic() - t0), flush=True)
            except harness.Failure as e:
                failed.append(name)
                print("FAIL %-14s %5.1f s  %s" % (name, time.monotonic() - t0, e), flush=True)
            except Exception:
                failed.append(name)
                print("FAIL %-14s %5.1f s  harness error:" % (name, time.monotonic() - t0), flush=True)
                traceback.print_exc(file=sys.stdout)
    finally:
        left = harness.leftovers(suite.started, suite.mark)
    if left:
        print("FAIL processes left running: %s" % left, flush=True)
    print("screenshots in %s" % artifacts)
    print("e2e: %d passed, %d failed in %.0f s" % (len(passed), len(failed), time.monotonic() - began))
    return 0 if not failed and not left else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
