#!/usr/bin/env python3
"""The keyboard, the terminal and the signals in the situations a person meets, each program run
whole on a pseudo-terminal of its own: single unechoed keys with nothing shown; a closed standard
output; every signal that ends a program, and a stop with `fg` after it; redirected input with
Ctrl+C and Ctrl+\\ on the terminal; a key that hurries the drawing; and a double Ctrl+C that ends
a font that would draw for minutes. Each case checks what the person sees and what the terminal
is left with: its modes as before, the cursor shown, line wrap on, the alternate screen left, and
nothing typed left over for the shell.

Usage: keys_terminal_test.py BUILD_DIR SOURCE_DIR
"""
import os
import shutil
import signal
import sys
import tempfile
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from slow_font import slow_font  # noqa: E402
from terminal_run import (TerminalRun, describe_status, expect_end,  # noqa: E402
                          expect_prompt_end, program_environment, screen_modes, skip)

BUILD, SOURCE = (os.path.abspath(path) for path in sys.argv[1:3])
DATA = os.path.join(SOURCE, "data")
CARD_START = b"\x1b[?1049h"  # the graphic programs draw on the alternate screen


def program(name):
    return os.path.join(BUILD, name)


def terminal_card(name="egamirv", **settings):
    """The settings of a graphic program on the terminal display, drawing at once."""
    return dict(MIRVAL_DISPLAY="terminal", MIRVAL_SPEED="max", **settings)


def raw_keys(modes):
    """The terminal gives single keys, unechoed."""
    return not modes[3] & (termios.ICANON | termios.ECHO)


# --- Single keys with nothing shown: the key is read at once, without Enter, and not echoed.
def single_key(name, cwd, ready_text):
    def case(work):
        problems = []
        # No data directory: a program without a font in its directory reports the missing font.
        run = TerminalRun([program(name)], cwd(work),
                          program_environment(MIRVAL_DISPLAY="none", MIRVAL_DATA=""))
        try:
            shown = run.wait_output(ready_text) if ready_text else run.wait_quiet()
            if not shown:
                return ["the program did not come to its key wait"]
            run.pump(0.3)  # the failure's prompt lets the first moments' keys go
            if not raw_keys(run.modes()):
                problems.append("the terminal waits for whole lines or echoes while keys are awaited")
            mark = len(run.output)
            run.type(b"x")
            expect_end(run, problems, (1,) if name == "egamirv" else (0,), seconds=2)
            # The line on standard error after the report names a directory, which may hold
            # an x of its own.
            if b"x" in run.output[mark:].split(name.encode() + b": ")[0]:
                problems.append("the key was echoed")
        finally:
            run.close()
        return problems
    return case


def empty_directory(work):
    directory = os.path.join(work, "empty")
    os.makedirs(directory, exist_ok=True)
    return directory


# --- Signals: each ends the program with its own status after giving everything back.
def ended_by(number, name="egamirv"):
    def case(work):
        settings = terminal_card() if name != "monomirv" else dict(MIRVAL_DISPLAY="terminal")
        run = TerminalRun([program(name)], DATA, program_environment(**settings))
        try:
            if not (run.wait_output(CARD_START if name != "monomirv" else b"\xe2\x96") and
                    run.wait_quiet()):
                return ["nothing was drawn"]
            run.signal(number)
            problems = []
            expect_end(run, problems, (-number,))
            return problems
        finally:
            run.close()
    return case


# --- A closed standard output.
def head_c1(work):
    """`monomirv | head -c1`: the reader takes one byte and is gone."""
    run = TerminalRun([program("monomirv")], DATA, program_environment(), stdout="pipe")
    problems = []
    try:
        run.read_pipe(1)
        run.close_pipe()
        # A program that has written all its output waits for its key; the key ends it.
        run.pump(0.5)
        if run.status is None:
            run.type(b"x")
        expect_end(run, problems, (0, -signal.SIGPIPE))
    finally:
        run.close()
    return problems


def report_into_closed_pipe(work):
    """A failure report written where nobody reads any more ends the program by SIGPIPE."""
    run = TerminalRun([program("egamirv")], empty_directory(work),
                      program_environment(MIRVAL_DISPLAY="terminal", MIRVAL_DATA=""),
                      stdout="closed pipe")
    problems = []
    try:
        expect_end(run, problems, (-signal.SIGPIPE,))
        if CARD_START not in run.output:
            problems.append("the report was not drawn on the card's screen")
    finally:
        run.close()
    return problems


# --- Stopped from the shell and brought back with `fg`, then a key.
def stop_and_fg(redirected_input):
    """Run under a shell with job control, as a person's: a stop gives the terminal back; `fg`
    takes it again and draws the whole card again. With the terminal as the keyboard the stop
    comes from elsewhere (Ctrl+Z is a key then) and a key ends the program; with redirected input
    Ctrl+Z on the terminal stops it and Ctrl+C ends it."""
    def case(work):
        fifo = os.path.join(work, "fg")
        os.mkfifo(fifo)
        script = ('set -m; %s sh -c \'echo $$ >"$0/pid"; exec "$@"\' "$0" "$@"; '
                  'echo $? >"$0/stopped"; read -r _ <"$0/fg"; fg; echo $? >"$0/status"' %
                  ("sleep 100 |" if redirected_input else ""))
        run = TerminalRun(["/bin/bash", "--norc", "--noprofile", "-c", script, work,
                           program("egamirv")], DATA, program_environment(**terminal_card()))
        problems = []
        try:
            if not (run.wait_output(CARD_START) and run.wait_quiet()):
                return ["no card was drawn"]
            card_modes = run.modes()
            if redirected_input:
                run.type(b"\x1a")
            else:
                with open(os.path.join(work, "pid")) as file:
                    os.kill(int(file.read()), signal.SIGTSTP)
            stopped = os.path.join(work, "stopped")
            if not run.wait_for(lambda: os.path.exists(stopped) and os.path.getsize(stopped) > 0):
                return ["the program did not stop"]
            # The give-back was written before the stop; it may still wait in the terminal.
            run.wait_for(lambda: not run.given_back_problems(), seconds=5)
            problems.extend("stopped: " + problem for problem in run.given_back_problems())
            mark = len(run.output)
            with open(fifo, "w") as file:
                file.write("fg\n")
            if not (run.wait_output(CARD_START, after=mark) and run.wait_quiet()):
                return problems + ["after fg, the card was not drawn again"]
            shown = screen_modes(run.output[mark:])
            if shown != {"1049": "h", "25": "l", "7": "l"} or run.modes() != card_modes:
                problems.append("after fg, the terminal is not taken again as before the stop")
            if b"\x1b[2J" not in run.output[mark:]:
                problems.append("after fg, the whole picture is not drawn anew")
            if redirected_input:
                # The shell ends as its job did, by SIGINT.
                run.type(b"\x03")
                expect_end(run, problems, (128 + signal.SIGINT,))
                return problems
            run.type(b"x")
            status_file = os.path.join(work, "status")
            if not run.wait_for(lambda: os.path.exists(status_file) and
                                os.path.getsize(status_file) > 0):
                problems.append("the key after fg did not end the program")
            else:
                with open(status_file) as file:
                    status = file.read().strip()
                if status != "0":
                    problems.append("after fg and a key, exit status %s, not 0" % status)
            expect_end(run, problems, (0,))
        finally:
            run.close()
        return problems
    return case


# --- Redirected input: the terminal keeps its own input modes, so its Ctrl+C and Ctrl+\ work,
# and nothing typed is echoed over the picture.
def redirected_input_interrupt(key, number):
    def case(work):
        run = TerminalRun([program("egamirv")], DATA, program_environment(**terminal_card()),
                          stdin="pipe")
        problems = []
        try:
            if not (run.wait_output(CARD_START) and run.wait_quiet()):
                return ["no card was drawn"]
            modes = run.modes()
            if modes[3] & termios.ECHO or not modes[3] & termios.ISIG or \
                    (modes[3] & termios.ICANON) != (run.before[3] & termios.ICANON):
                problems.append("the terminal's input modes are not its own with echo off")
            mark = len(run.output)
            run.type(b"typed")
            run.pump(0.2)
            run.type(key)
            expect_end(run, problems, (-number,))
            if b"typed" in run.output[mark:]:
                problems.append("what was typed is echoed over the picture")
        finally:
            run.close()
        return problems
    return case


# --- Redirected input that stays quiet: the wait for it keeps the picture, drawn again after a
# resize; a byte of the input, or its end, ends the program.
def redirected_input_wait(ending):
    def case(work):
        run = TerminalRun([program("egamirv")], DATA, program_environment(**terminal_card()),
                          stdin="pipe")
        problems = []
        try:
            if not (run.wait_output(CARD_START) and run.wait_quiet()):
                return ["no card was drawn"]
            mark = len(run.output)
            run.resize(120, 40)
            run.wait_quiet()
            # The half-block card in 120 x 40 cells is thousands of bytes.
            if len(run.output) - mark < 2000:
                problems.append("after a resize the card was not drawn again (%d bytes)" %
                                (len(run.output) - mark))
            if run.status is not None:
                return problems + ["it ended by itself (%s)" % describe_status(run.status)]
            if ending == "a byte":
                run.write_input(b"x")
            else:
                run.end_input()
            expect_end(run, problems, (0,), seconds=3)
        finally:
            run.close()
        return problems
    return case


# --- A key during the drawing hurries the rest: the run ends soon after, with the full card.
def hurried_by_a_key(work):
    unhurried = os.path.join(work, "unhurried.png")
    hurried = os.path.join(work, "hurried.png")
    reference = TerminalRun([program("egamirv")], DATA,
                            program_environment(MIRVAL_DISPLAY="none", MIRVAL_SNAPSHOT=unhurried),
                            stdin="null")
    reference.wait_end(30)
    reference.close()
    run = TerminalRun([program("egamirv")], DATA,
                      program_environment(MIRVAL_DISPLAY="terminal", MIRVAL_SPEED="0.05",
                                          MIRVAL_SNAPSHOT=hurried))
    problems = []
    try:
        if not run.wait_output(CARD_START):
            return ["no card was drawn"]
        run.pump(0.5)
        if run.status is not None:
            return ["the paced run ended before the key"]
        typed_at = time.monotonic()
        run.type(b"x")
        expect_end(run, problems, (0,), seconds=10)
        if run.ended_at is not None and run.ended_at - typed_at > 2:
            problems.append("the run took %.1f s after the key" % (run.ended_at - typed_at))
        with open(unhurried, "rb") as first, open(hurried, "rb") as second:
            if first.read() != second.read():
                problems.append("the hurried card differs from the unhurried one")
    except FileNotFoundError as missing:
        problems.append("no snapshot %s" % missing.filename)
    finally:
        run.close()
    return problems


# --- The way out: Ctrl+C again while the first still waits unread ends a font that would draw
# for minutes, as SIGINT does.
def double_ctrl_c(display):
    def case(work):
        directory = os.path.join(work, "slow")
        os.makedirs(directory, exist_ok=True)
        with open(os.path.join(directory, "MIRVAL3.PCX"), "wb") as file:
            file.write(slow_font())
        run = TerminalRun([program("egamirv")], directory,
                          program_environment(MIRVAL_DISPLAY=display))
        problems = []
        try:
            run.pump(1.5)
            run.type(b"\x03")
            run.pump(0.3)
            if run.status is not None:
                return ["the program ended before the way out (%s)" % describe_status(run.status)]
            typed_at = time.monotonic()
            run.type(b"\x03")
            expect_prompt_end(run, problems, typed_at, (-signal.SIGINT,))
        finally:
            run.close()
        return problems
    return case


CASES = [
    ("none display: the key after 'Hit any key'", single_key("egamirv", empty_directory,
                                                             b"Hit any key")),
    ("none display: monomirv's key", single_key("monomirv", lambda work: DATA, None)),
    ("monomirv | head -c1", head_c1),
    ("a failure report into a closed pipe", report_into_closed_pipe),
] + [
    ("%s ends egamirv" % signal.Signals(number).name, ended_by(number))
    for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGPIPE,
                   signal.SIGUSR1, signal.SIGUSR2, signal.SIGALRM, signal.SIGABRT)
] + [
    ("SIGTERM ends monomirv", ended_by(signal.SIGTERM, "monomirv")),
    ("SIGTSTP, then fg, then a key", stop_and_fg(redirected_input=False)),
    ("sleep 100 | egamirv: Ctrl+Z, then fg, then Ctrl+C", stop_and_fg(redirected_input=True)),
    ("sleep 100 | egamirv, then Ctrl+C on the terminal",
     redirected_input_interrupt(b"\x03", signal.SIGINT)),
    ("sleep 100 | egamirv, then Ctrl+\\ on the terminal",
     redirected_input_interrupt(b"\x1c", signal.SIGQUIT)),
    ("sleep 100 | egamirv: a resize redraws, a byte ends it", redirected_input_wait("a byte")),
    ("sleep 100 | egamirv: a resize redraws, the input's end ends it",
     redirected_input_wait("the end")),
    ("a key during the drawing at MIRVAL_SPEED=0.05", hurried_by_a_key),
    ("a double Ctrl+C during a font of minutes, terminal display", double_ctrl_c("terminal")),
    ("a double Ctrl+C during a font of minutes, none display", double_ctrl_c("none")),
]


def main():
    for name in ("egamirv", "monomirv"):
        if not os.access(program(name), os.X_OK):
            print("FAIL: %s has not been built" % program(name))
            return 1
    if not shutil.which("bash"):
        skip("bash is not installed")
    failures = 0
    for name, case in CASES:
        work = tempfile.mkdtemp(prefix="mirval-keys-")
        try:
            problems = case(work)
        finally:
            shutil.rmtree(work, ignore_errors=True)
        print(("FAIL: " if problems else "ok: ") + name)
        for problem in problems:
            print("    " + problem)
        failures += bool(problems)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
