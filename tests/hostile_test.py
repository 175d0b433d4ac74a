#!/usr/bin/env python3
"""The programs among names, files, terminals and limits that lie or fail, each row a whole
program run as a hostile or unlucky user would set it up: the situation, what must happen, and the
exit status. Names and settings full of control bytes, signals at every stage, a terminal that
goes away, a picture too large for the memory left.

Usage: hostile_test.py BUILD_DIR SOURCE_DIR
"""
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from terminal_run import (TerminalRun, built, describe_status, expect_end,  # noqa: E402
                          program_environment)

BUILD, SOURCE = (os.path.abspath(path) for path in sys.argv[1:3])
DATA = os.path.join(SOURCE, "data")
FONT = os.path.join(DATA, "MIRVAL3.PCX")
PROGRAMS = ("cgamirv", "egamirv", "monomirv")
CARD_START = b"\x1b[?1049h"
# A name that would retitle the terminal, turn it red and break the line, were it shown raw.
HOSTILE = "x\x1b]2;pwned\x07\x1b[31m\nnext\x7f\udcff"  # the last: a byte that is no UTF-8
HOSTILE_SHOWN = r"x\x1B]2;pwned\x07\x1B[31m\nnext\x7F\xFF"
IN_CI = os.environ.get("CI") == "true"


def program(name):
    return os.path.join(BUILD, name)


def sanitized_build():
    return built(BUILD, "sanitize")


def run(argv, cwd=None, timeout=20, **settings):
    """The program with standard input from the null device and no display; its status and what
    it wrote."""
    done = subprocess.run(argv, cwd=cwd, env=program_environment(**settings),
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)
    return done.returncode, done.stdout, done.stderr


def raw_bytes(text):
    """What in the text would act on a terminal: control bytes other than the line ends, DEL,
    and bytes that are no UTF-8."""
    found = [c for c in text.replace(b"\n", b"") if c < 0x20 or c == 0x7F]
    try:
        text.decode("utf-8")
    except UnicodeDecodeError:
        found.append("invalid UTF-8")
    return found


def expect_escaped_line(problems, what, text):
    if raw_bytes(text):
        problems.append("%s holds raw control bytes: %r" % (what, text))
    if text.count(b"\n") != 1:
        problems.append("%s is not one line: %r" % (what, text))
    if HOSTILE_SHOWN.encode() not in text:
        problems.append("%s does not show the name escaped: %r" % (what, text))


def expect_status(problems, status, expected):
    if status != expected:
        problems.append("%s, not %s" % (describe_status(status), describe_status(expected)))


# --- Names, settings and arguments full of control bytes reach standard error escaped.
def hostile_working_directory(work):
    directory = os.path.join(work, HOSTILE)
    os.mkdir(directory)
    problems = []
    status, _, error = run([program("egamirv")], cwd=directory, MIRVAL_DISPLAY="none",
                           MIRVAL_DATA="")
    expect_status(problems, status, 1)
    expect_escaped_line(problems, "the line after the report", error)
    return problems


def hostile_setting(variable):
    def case(work):
        problems = []
        for name in PROGRAMS:
            status, _, error = run([program(name)], cwd=work, **{variable: HOSTILE})
            expect_status(problems, status, 2)
            expect_escaped_line(problems, "%s's refusal" % name, error)
        return problems
    return case


def hostile_argument(work):
    problems = []
    for name in PROGRAMS + ("mirvalfont",):
        status, _, error = run([program(name), HOSTILE], cwd=work)
        expect_status(problems, status, 2)
        expect_escaped_line(problems, "%s's usage line" % name, error)
    return problems


def hostile_font_name(work):
    font = os.path.join(work, HOSTILE)
    with open(font, "wb") as out:
        out.write(b"65,10,10,1\r\n\"U4\x1b]2;x\x07\"\r\n")  # no terminating record
    problems = []
    status, output, error = run([program("mirvalfont"), "check", font], cwd=work)
    expect_status(problems, status, 1)
    if not output or raw_bytes(output):
        problems.append("the check's lines hold raw control bytes: %r" % output)
    for line in output.splitlines():
        if HOSTILE_SHOWN.encode() not in line:
            problems.append("a line does not show the font's name escaped: %r" % line)
    status, _, error = run([program("mirvalfont"), "text", font, "A", os.path.join(work, "o.png")],
                           cwd=work)
    expect_status(problems, status, 1)
    expect_escaped_line(problems, "text's failure line", error)
    return problems


def under_tmux(work):
    """Run in tmux, whose pane keeps its title, colours and modes: all as before afterwards."""
    if not shutil.which("tmux"):
        return ["tmux is not installed"] if IN_CI else None
    socket = "mirval-hostile-%d" % os.getpid()
    directory = os.path.join(work, HOSTILE)
    os.mkdir(directory)

    def tm(*arguments):
        return subprocess.run(["tmux", "-L", socket, "-f", "/dev/null"] + list(arguments),
                              capture_output=True, text=True, timeout=10)

    script = os.path.join(work, "run.sh")
    with open(script, "w") as out:
        out.write("printf '\\033]2;before\\007'\n")
        out.write('cd "$1"\n')
        out.write("MIRVAL_DATA= MIRVAL_DISPLAY=none %s </dev/null\n" % program("egamirv"))
        out.write('MIRVAL_TEXT_MODE="$1" %s </dev/null\n' % program("monomirv"))
        out.write('%s "$1"\n' % program("cgamirv"))
        out.write("echo done; sleep 30\n")
    problems = []
    try:
        started = tm("new-session", "-d", "-x", "100", "-y", "30", "bash", script, directory)
        if started.returncode != 0:
            return ["tmux could not start: %s" % started.stderr]
        until = time.monotonic() + 15
        while time.monotonic() < until:
            if "done" in tm("capture-pane", "-p").stdout:
                break
            time.sleep(0.1)
        else:
            problems.append("the programs did not end in the pane")
        shown = tm("display", "-p", "#{pane_title}|#{alternate_on}|#{cursor_flag}|"
                   "#{wrap_flag}|#{insert_flag}|#{keypad_flag}").stdout.strip()
        if shown != "before|0|1|1|0|0":
            problems.append("the pane's title and modes are %r, not 'before|0|1|1|0|0'" % shown)
        colours = tm("capture-pane", "-p", "-e").stdout
        if re.search(r"\x1b\[[0-9;]*m", colours.replace("\x1b[0m", "").replace("\x1b[m", "")):
            problems.append("the pane shows colours: %r" % colours)
    finally:
        tm("kill-server")
    return problems


# --- Every signal whose default ends the process, at each stage of a run: the terminal given back.
def ending_signals():
    numbers = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGPIPE,
               signal.SIGUSR1, signal.SIGUSR2, signal.SIGALRM, signal.SIGABRT, signal.SIGVTALRM,
               signal.SIGPROF, signal.SIGXCPU, signal.SIGXFSZ, signal.SIGIO, signal.SIGPWR,
               signal.SIGSYS, signal.SIGTRAP, signal.SIGSEGV, signal.SIGBUS, signal.SIGFPE,
               signal.SIGILL]
    if hasattr(signal, "SIGSTKFLT"):
        numbers.append(signal.SIGSTKFLT)
    return numbers + list(range(signal.SIGRTMIN, signal.SIGRTMAX + 1))


def signal_name(number):
    try:
        return signal.Signals(number).name
    except ValueError:
        return "SIGRTMIN+%d" % (number - signal.SIGRTMIN)


STAGES = {
    # The terminal is asked what it shows and never answers: the signal comes during the wait.
    "detection": (dict(MIRVAL_DISPLAY="terminal", MIRVAL_SPEED="max"), b"\x1b[c", False),
    # The card drawn at a twentieth of its pace: the signal comes while it is drawn.
    "drawing": (dict(MIRVAL_DISPLAY="terminal", MIRVAL_SPEED="0.05",
                     MIRVAL_TERMINAL_GRAPHICS="blocks"), CARD_START, False),
    # The card drawn; the signal comes while the program waits for a key.
    "the key wait": (dict(MIRVAL_DISPLAY="terminal", MIRVAL_SPEED="max",
                          MIRVAL_TERMINAL_GRAPHICS="blocks"), CARD_START, True),
}


def signals_at(stage):
    settings, mark, quiet = STAGES[stage]

    def case(work):
        problems = []
        for number in ending_signals():
            session = TerminalRun([program("egamirv")], DATA, program_environment(**settings))
            try:
                if not session.wait_output(mark, seconds=10) or (quiet and not session.wait_quiet()):
                    problems.append("%s: the run did not come to %s" % (signal_name(number), stage))
                    continue
                session.signal(number)
                found = []
                expect_end(session, found, (-number,))
                problems.extend("%s: %s" % (signal_name(number), p) for p in found)
            finally:
                session.close()
        return problems
    return case


# --- A failure while the first picture is drawn still leaves the alternate screen.
def first_picture_fails(work):
    if sanitized_build():
        return None  # the sanitizers reserve more address space than the limit leaves
    limit = 160 << 20
    session = TerminalRun([program("egamirv")], DATA,
                          program_environment(MIRVAL_DISPLAY="terminal", MIRVAL_SPEED="max",
                                              MIRVAL_TERMINAL_GRAPHICS="blocks"),
                          columns=4096, rows=4096, limits={resource.RLIMIT_AS: limit})
    problems = []
    try:
        expect_end(session, problems, (255,), seconds=20)
        if CARD_START not in session.output:
            problems.append("the alternate screen was never entered")
    finally:
        session.close()
    return problems


# --- A terminal that goes away ends the program as SIGHUP does, the signal ignored or not.
def terminal_gone(settings, ready):
    def case(work):
        session = TerminalRun([program("egamirv")], DATA, program_environment(**settings),
                              ignored=(signal.SIGHUP,))
        problems = []
        try:
            if not session.wait_output(ready) or not session.wait_quiet():
                return ["the run did not come to its key wait"]
            session.hang_up()
            status = session.wait_end(3)
            expect_status(problems, status, -signal.SIGHUP)
        finally:
            session.close()
        return problems
    return case


# (situation, what must happen, the exit status, the case)
CASES = [
    ("working directory named with ESC ] 2, BEL, ESC [31m and a newline; no font",
     "one stderr line, the name escaped", "1", hostile_working_directory),
    ("MIRVAL_DISPLAY full of control bytes", "refused in one escaped line", "2",
     hostile_setting("MIRVAL_DISPLAY")),
    ("MIRVAL_DATA full of control bytes", "refused in one escaped line", "2",
     hostile_setting("MIRVAL_DATA")),
    ("MIRVAL_SNAPSHOT full of control bytes", "refused in one escaped line", "2",
     hostile_setting("MIRVAL_SNAPSHOT")),
    ("an argument full of control bytes, all four programs", "one escaped usage line", "2",
     hostile_argument),
    ("mirvalfont check and text on a font named with control bytes",
     "every stdout and stderr line escaped", "1", hostile_font_name),
    ("those names and settings in a tmux pane", "title, colours and modes as before", "-",
     under_tmux),
] + [
    ("every default-fatal signal during %s" % stage,
     "raw mode, cursor, wrap and alternate screen given back", "the signal", signals_at(stage))
    for stage in STAGES
] + [
    ("a 4096 x 4096 cell terminal with 160 MB of address space",
     "the failure leaves the alternate screen", "255", first_picture_fails),
    ("the terminal display's terminal goes away, SIGHUP ignored", "ends as SIGHUP does",
     "SIGHUP", terminal_gone(dict(MIRVAL_DISPLAY="terminal", MIRVAL_SPEED="max",
                                  MIRVAL_TERMINAL_GRAPHICS="blocks"), CARD_START)),
    ("the none display's key terminal goes away, SIGHUP ignored", "ends as SIGHUP does",
     "SIGHUP", terminal_gone(dict(MIRVAL_DISPLAY="none", MIRVAL_SPEED="max"), b"")),
]


def main():
    for name in PROGRAMS + ("mirvalfont",):
        if not os.access(program(name), os.X_OK):
            print("FAIL: %s has not been built" % program(name))
            return 1
    only = sys.argv[3] if len(sys.argv) > 3 else ""
    failures = 0
    for situation, expected, status, case in CASES:
        if only not in situation:
            continue
        work = tempfile.mkdtemp(prefix="mirval-hostile-")
        started = time.monotonic()
        try:
            problems = case(work)
        finally:
            shutil.rmtree(work, ignore_errors=True)
        row = "%s | %s | %s  (%.1f s)" % (situation, expected, status, time.monotonic() - started)
        if problems is None:
            print("skipped: " + row)
            continue
        print(("FAIL: " if problems else "ok: ") + row)
        for problem in problems:
            print("    " + problem)
        failures += bool(problems)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
