#!/usr/bin/env python3
"""The keyboard while a window shows the card, on a private X server: keys typed in the terminal
that started the program reach it and nothing typed is left for the shell; the null device as
standard input (as a desktop launcher gives) is no input, so the window stays until a key in it;
input from a pipe that stays quiet keeps the window until a byte, the input's end or the window's
close; and a double Ctrl+C, in the window or in the terminal, ends a font that would draw for
minutes as SIGINT does.

Usage: keys_window_test.py BUILD_DIR SOURCE_DIR. Exit 77 (skipped) when the X server, xdotool or
the window support are missing.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from close_window import close_window  # noqa: E402
from slow_font import slow_font  # noqa: E402
from terminal_run import (TerminalRun, built, describe_status, expect_end,  # noqa: E402
                          expect_prompt_end, program_environment, skip)

BUILD, SOURCE = (os.path.abspath(path) for path in sys.argv[1:3])
DATA = os.path.join(SOURCE, "data")
EGAMIRV = os.path.join(BUILD, "egamirv")


def start_x_server(work):
    """A private X server; its display name, once it takes clients."""
    read_end, write_end = os.pipe()
    log = open(os.path.join(work, "xvfb.log"), "wb")
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                               "1280x1024x24", "-nolisten", "tcp"], pass_fds=[write_end],
                              stdout=log, stderr=log)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            break
        number += chunk
    os.close(read_end)
    if not number.strip():
        server.kill()
        server.wait()
        skip("Xvfb did not start")
    return server, ":" + number.decode().strip()


def window_settings(**settings):
    environment = program_environment(MIRVAL_DISPLAY="window", **settings)
    environment["SDL_VIDEODRIVER"] = "x11"
    environment.pop("WAYLAND_DISPLAY", None)
    # The desktop's own libraries keep allocations past the end that a sanitizer build's leak
    # check would report.
    environment["ASAN_OPTIONS"] = "detect_leaks=0"
    return environment


def find_window(run, seconds=10):
    """The id of the program's window once it is shown, else None."""
    until = time.monotonic() + seconds
    while time.monotonic() < until and run.status is None:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^EGAMIRV$"],
                               capture_output=True, text=True)
        if found.stdout.split():
            return found.stdout.split()[0]
        run.pump(0.1)
    return None


def press_in_window(window, key):
    subprocess.run(["xdotool", "windowfocus", "--sync", window], capture_output=True)
    subprocess.run(["xdotool", "key", "--window", window, key], capture_output=True)


def slow_directory(work):
    directory = os.path.join(work, "slow")
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, "MIRVAL3.PCX"), "wb") as file:
        file.write(slow_font())
    return directory


def terminal_keys(work):
    """Keys typed in the starting terminal end the wait; what follows them is not left over."""
    run = TerminalRun([EGAMIRV], DATA, window_settings(MIRVAL_SPEED="max"))
    problems = []
    try:
        if find_window(run) is None:
            return ["no window was shown (%s)" % describe_status(run.status)]
        run.pump(0.5)
        run.type(b"xecho typed-during-the-run\r")
        expect_end(run, problems, (0,), seconds=3)
    finally:
        run.close()
    return problems


def null_device(work):
    """Standard input from the null device: the card stays until a key in the window."""
    run = TerminalRun([EGAMIRV], DATA, window_settings(MIRVAL_SPEED="max"), stdin="null")
    problems = []
    try:
        window = find_window(run)
        if window is None:
            return ["no window was shown (%s)" % describe_status(run.status)]
        run.pump(1.0)
        if run.status is not None:
            return ["the window closed by itself (%s)" % describe_status(run.status)]
        press_in_window(window, "space")
        expect_end(run, problems, (0,), seconds=3)
    finally:
        run.close()
    return problems


def redirected_input(ending):
    """Standard input from a pipe that stays quiet: the window stays, its keys are no input; a
    byte of the input, the input's end or closing the window ends the program."""
    def case(work):
        run = TerminalRun([EGAMIRV], DATA, window_settings(MIRVAL_SPEED="max"), stdin="pipe")
        problems = []
        try:
            window = find_window(run)
            if window is None:
                return ["no window was shown (%s)" % describe_status(run.status)]
            run.pump(1.0)
            press_in_window(window, "space")
            run.pump(0.5)
            if run.status is not None:
                return ["the window closed before the input came (%s)" %
                        describe_status(run.status)]
            if ending == "a byte":
                run.write_input(b"x")
            elif ending == "the end":
                run.end_input()
            elif not close_window(window):
                return ["the window could not be asked to close"]
            expect_end(run, problems, (0,), seconds=3)
        finally:
            run.close()
        return problems
    return case


def double_ctrl_c(where):
    def case(work):
        run = TerminalRun([EGAMIRV], slow_directory(work), window_settings(),
                          stdin="null" if where == "window" else "terminal")
        problems = []
        try:
            window = find_window(run)
            if window is None:
                return ["no window was shown (%s): %r" % (describe_status(run.status),
                                                          bytes(run.output[-300:]))]
            run.pump(1.0)
            if where == "window":
                press_in_window(window, "ctrl+c")
            else:
                run.type(b"\x03")
            run.pump(0.3)
            if run.status is not None:
                return ["the program ended before the way out (%s)" % describe_status(run.status)]
            if where == "window":
                press_in_window(window, "ctrl+c")
            else:
                run.type(b"\x03")
            typed_at = time.monotonic()
            expect_prompt_end(run, problems, typed_at, (-signal.SIGINT,))
        finally:
            run.close()
        return problems
    return case


CASES = [
    ("keys typed in the terminal while the window is shown", terminal_keys),
    ("the null device as standard input with a window", null_device),
    ("input from a quiet pipe with a window, then a byte", redirected_input("a byte")),
    ("input from a quiet pipe with a window, then its end", redirected_input("the end")),
    ("input from a quiet pipe with a window, then the window closed", redirected_input("close")),
    ("a double Ctrl+C in the window during a font of minutes", double_ctrl_c("window")),
    ("a double Ctrl+C in the terminal while the window shows a font of minutes",
     double_ctrl_c("terminal")),
]


def main():
    for tool in ("Xvfb", "xdotool"):
        if not shutil.which(tool):
            skip(tool + " is not installed")
    if not os.access(EGAMIRV, os.X_OK):
        print("FAIL: %s has not been built" % EGAMIRV)
        return 1
    if not built(BUILD, "window"):
        skip("built without SDL2")
    work_root = tempfile.mkdtemp(prefix="mirval-window-keys-")
    server, display = start_x_server(work_root)
    os.environ["DISPLAY"] = display
    failures = 0
    try:
        for name, case in CASES:
            work = tempfile.mkdtemp(dir=work_root)
            problems = case(work)
            print(("FAIL: " if problems else "ok: ") + name)
            for problem in problems:
                print("    " + problem)
            failures += bool(problems)
    finally:
        server.kill()
        server.wait()
        shutil.rmtree(work_root, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
