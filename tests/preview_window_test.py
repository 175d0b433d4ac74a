#!/usr/bin/env python3
"""mirvalfont preview in a window on a private X server: a broken save shows egamirv's failure
report and check's lines, the mending save the card again, and q typed in the window ends it
with exit 0, as closing the window does; what was shown last is egamirv's own snapshot of the
same font.

Usage: preview_window_test.py BUILD_DIR SOURCE_DIR. Exit 77 (skipped) when the X server, xdotool
or the window support are missing, except under CI=true, where that fails.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from close_window import close_window  # noqa: E402
from keys_window_test import start_x_server, window_settings  # noqa: E402
from preview_terminal_test import (OTHER_FONT, OUR_FONT, broken, egamirv_snapshot,  # noqa: E402
                                   read, save)
from terminal_run import TerminalRun, built, skip  # noqa: E402

BUILD, SOURCE = (os.path.abspath(path) for path in sys.argv[1:3])


def find_window(run, seconds=10):
    until = time.monotonic() + seconds
    while time.monotonic() < until and run.status is None:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^mirvalfont$"],
                               capture_output=True, text=True)
        if found.stdout.split():
            return found.stdout.split()[0]
        run.pump(0.1)
    return None


def main():
    if not built(BUILD, "window"):
        skip("the window display is not built")
    for tool in ("Xvfb", "xdotool"):
        if shutil.which(tool) is None:
            skip(tool + " is not installed")
    work = tempfile.mkdtemp(prefix="mirval-preview-window-")
    server, display = start_x_server(work)
    os.environ["DISPLAY"] = display  # for xdotool
    problems = []
    try:
        font = os.path.join(work, "font.pcx")
        ours, other = read(OUR_FONT), read(OTHER_FONT)
        save(font, ours)
        snapshot = os.path.join(work, "last.png")
        environment = window_settings(MIRVAL_SNAPSHOT=snapshot)
        environment["DISPLAY"] = display
        run = TerminalRun([os.path.join(BUILD, "mirvalfont"), "preview", font], work, environment)
        try:
            window = find_window(run)
            if window is None:
                problems.append("no window came: %r" % run.output[-300:])
            else:
                run.pump(0.3)
                for content, text, what in ((broken(ours), b"Illegal function call", "broken"),
                                            (other, b"is sound again", "mending")):
                    mark = len(run.output)
                    saved_at = time.monotonic()
                    save(font, content)
                    if run.wait_output(text, seconds=10, after=mark):
                        print("the %s save was shown after %.0f ms"
                              % (what, (time.monotonic() - saved_at) * 1000))
                    else:
                        problems.append("the %s save was not shown: %r"
                                        % (what, run.output[-300:]))
                    run.pump(0.3)
                subprocess.run(["xdotool", "windowfocus", "--sync", window], capture_output=True)
                subprocess.run(["xdotool", "key", "--window", window, "q"], capture_output=True)
                status = run.wait_end(5)
                if status != 0:
                    problems.append("q in the window ended it with %r" % status)
                problems += run.given_back_problems()
        finally:
            run.close()
        if not os.path.exists(snapshot) or read(snapshot) != egamirv_snapshot(other, work):
            problems.append("after the mending save the window did not show egamirv's card")

        # Closing the window ends it too.
        run = TerminalRun([os.path.join(BUILD, "mirvalfont"), "preview", font], work, environment)
        try:
            window = find_window(run)
            if window is None:
                problems.append("no second window came")
            elif close_window(window):
                status = run.wait_end(5)
                if status != 0:
                    problems.append("closing the window ended it with %r" % status)
                problems += run.given_back_problems()
            else:
                print("the window cannot be asked to close here (libX11 needed); not checked")
        finally:
            run.close()
    finally:
        server.kill()
        server.wait()
        shutil.rmtree(work, ignore_errors=True)
    for problem in problems:
        print("FAIL: " + problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
