#!/usr/bin/env python3
"""mirvalfont preview on a pseudo-terminal, as a font author runs it beside an editor: each save
(written beside the font and renamed over it, as editors save) draws the card again; a broken save
shows the failure report as egamirv shows it, and check's lines; the next sound save the card
again; q or Esc ends it with exit 0 and the terminal given back. What was shown last is compared
with egamirv's own snapshot of the same font, through MIRVAL_SNAPSHOT.

Usage: preview_terminal_test.py BUILD_DIR SOURCE_DIR
"""
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from terminal_run import TerminalRun, program_environment  # noqa: E402

BUILD, SOURCE = (os.path.abspath(path) for path in sys.argv[1:3])
OUR_FONT = os.path.join(SOURCE, "data", "MIRVAL3.PCX")
OTHER_FONT = os.path.join(SOURCE, "tests", "data", "fixture_font", "MIRVAL3.PCX")
CARD_START = b"\x1b[?1049h"  # the card is drawn on the alternate screen


def read(path):
    with open(path, "rb") as file:
        return file.read()


def save(path, content):
    """As an editor saves: a new file beside it, renamed over it."""
    with open(path + ".new", "wb") as file:
        file.write(content)
    os.rename(path + ".new", path)


def broken(font):
    """The font with a stroke command no stroke string knows in the title's M."""
    head = font.index(b"\r\n77,") + 2
    string = font.index(b'"', head) + 1
    return font[:string] + b"Q" + font[string:]


def egamirv_snapshot(font, work):
    """The screen egamirv ends with for the font: nothing shown, its output on a terminal (so
    that a failure report is drawn on the screen), its input the null device (so that no key is
    waited for)."""
    directory = tempfile.mkdtemp(dir=work)
    with open(os.path.join(directory, "MIRVAL3.PCX"), "wb") as file:
        file.write(font)
    snapshot = os.path.join(directory, "egamirv.png")
    run = TerminalRun([os.path.join(BUILD, "egamirv")], directory,
                      program_environment(MIRVAL_DISPLAY="none", MIRVAL_DATA="",
                                          MIRVAL_SNAPSHOT=snapshot), stdin="null")
    try:
        run.wait_end(10)
    finally:
        run.close()
    return read(snapshot) if os.path.exists(snapshot) else b""


def start(work, font, snapshot, errors=None):
    """The preview on the terminal; its standard error to the file `errors`, else the terminal."""
    argv = [os.path.join(BUILD, "mirvalfont"), "preview", font]
    if errors:
        argv = ["/bin/sh", "-c", 'exec "$@" 2>"$0"', errors] + argv
    return TerminalRun(argv, work, program_environment(MIRVAL_DISPLAY="terminal",
                                                       MIRVAL_TERMINAL_GRAPHICS="blocks",
                                                       MIRVAL_SNAPSHOT=snapshot))


def saved_and_shown(run, font, content, shown):
    """Saves, then waits until shown(mark) holds, mark the length of the output before; the time
    it took, or None."""
    mark = len(run.output)
    saved_at = time.monotonic()
    save(font, content)
    if not run.wait_for(lambda: shown(mark), seconds=10):
        return None
    return time.monotonic() - saved_at


def main():
    work = tempfile.mkdtemp(prefix="mirval-preview-")
    problems = []
    try:
        font = os.path.join(work, "font.pcx")
        ours, other = read(OUR_FONT), read(OTHER_FONT)
        bad = broken(ours)
        if bad == ours:
            problems.append("the broken font is not broken")

        # A sound save, a broken one, a mending one, then q; check's lines go to a file.
        save(font, ours)
        snapshot = os.path.join(work, "last.png")
        errors = os.path.join(work, "errors")
        run = start(work, font, snapshot, errors)

        def in_errors(text):
            return lambda mark: os.path.exists(errors) and text in read(errors)
        try:
            if not run.wait_output(CARD_START) or not run.wait_quiet():
                problems.append("the card was not drawn: %r" % run.output[-300:])
            took = saved_and_shown(run, font, other, lambda mark: len(run.output) > mark)
            if took is None:
                problems.append("a sound save drew nothing new")
            else:
                print("a save drew again after %.0f ms" % (took * 1000))
            run.wait_quiet()
            took = saved_and_shown(run, font, bad, in_errors(b"Illegal function call"))
            if took is None:
                problems.append("a broken save gave no check lines")
            else:
                print("a broken save was reported after %.0f ms" % (took * 1000))
            run.wait_quiet()
            if saved_and_shown(run, font, other, in_errors(b"is sound again")) is None:
                problems.append("the mending save was not drawn")
            run.wait_quiet()
            run.type(b"q")
            status = run.wait_end(5)
            if status != 0:
                problems.append("q ended it with %r" % status)
            problems += run.given_back_problems()
        finally:
            run.close()
        if os.path.exists(snapshot) and read(snapshot) != egamirv_snapshot(other, work):
            problems.append("after the mending save the screen is not egamirv's card")
        if read(font) != other:
            problems.append("the font was written")

        # A broken save stays on the screen until Esc: egamirv's report. Standard error is the
        # terminal, so check's lines wait until the picture is gone.
        save(font, ours)
        run = start(work, font, snapshot)
        try:
            run.wait_output(CARD_START)
            run.wait_quiet()
            if saved_and_shown(run, font, bad, lambda mark: len(run.output) > mark) is None:
                problems.append("the second broken save drew nothing")
            run.wait_quiet()
            if b"Illegal function call" in run.output:
                problems.append("check's lines were written into the picture")
            run.type(b"\x1b")
            status = run.wait_end(5)
            if status != 0:
                problems.append("Esc ended it with %r" % status)
            problems += run.given_back_problems()
            given_back = run.output.rfind(b"\x1b[?1049l")
            if b"Illegal function call" not in run.output[given_back:]:
                problems.append("check's lines did not follow the give-back: %r"
                                % run.output[-300:])
        finally:
            run.close()
        if not os.path.exists(snapshot) or read(snapshot) != egamirv_snapshot(bad, work):
            problems.append("a broken font does not show egamirv's failure report")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for problem in problems:
        print("FAIL: " + problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
