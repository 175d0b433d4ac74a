#!/usr/bin/env python3
"""A terminal that takes no escape sequence (TERM=dumb, or no TERM at all), each program run whole
on a pseudo-terminal of its own with the auto display and no desktop: nothing it writes there is
an escape sequence or a C1 control, in a plain locale nothing above ASCII; the graphic programs
show nothing and say why in one line, keys still come from the terminal; monomirv prints its
banner as plain text, the same text as its redirected output in the locale's characters; the
terminal display asked for by name refuses a picture there (exit 2) and gives monomirv the plain
text too. Every run gives the terminal back as it was.

Usage: dumb_terminal_test.py BUILD_DIR SOURCE_DIR
"""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from terminal_run import TerminalRun, describe_status, program_environment  # noqa: E402

BUILD, SOURCE = (os.path.abspath(path) for path in sys.argv[1:3])
DATA = os.path.join(SOURCE, "data")
# The code page's shades and full block as a plain locale shows them.
ASCII_SHADES = {0xB0: ".", 0xB1: ":", 0xB2: "%", 0xDB: "#"}


def program(name):
    return os.path.join(BUILD, name)


def environment(term, locale, **settings):
    """No desktop (so that auto comes to the terminal), the TERM given (None: unset)."""
    settings.setdefault("MIRVAL_SPEED", "max")
    env = program_environment(LC_ALL=locale, **settings)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "TERM", "TMUX", "STY"):
        env.pop(name, None)
    if term is not None:
        env["TERM"] = term
    return env


def banner_text(utf8):
    """The banner as plain text on a terminal: monomirv's redirected output (code page bytes) in
    the locale's characters, trailing blanks and blank rows left off, the terminal's line ends."""
    done = subprocess.run([program("monomirv")], cwd=DATA, input=b"x", capture_output=True,
                          env=environment("xterm", "C", MIRVAL_DISPLAY="none"), timeout=20)
    lines = []
    for line in done.stdout.split(b"\r\n"):
        if utf8:
            lines.append(line.decode("cp437").rstrip())
        else:
            lines.append("".join(ASCII_SHADES.get(byte, chr(byte)) for byte in line).rstrip())
    while lines and not lines[-1]:
        lines.pop()
    return ("\r\n".join(lines) + "\r\n").encode("utf-8")


def escape_problems(output, utf8):
    problems = []
    if b"\x1b" in output:
        at = output.index(b"\x1b")
        problems.append("an escape byte was written: %r" % output[max(at - 20, 0):at + 20])
    if utf8:
        text = output.decode("utf-8", errors="replace")
        if "\ufffd" in text:
            problems.append("bytes that are no UTF-8 were written")
        if any(0x80 <= ord(character) <= 0x9F for character in text):
            problems.append("a C1 control was written")
    elif any(byte >= 0x80 for byte in output):
        problems.append("a byte above ASCII was written in a plain locale")
    if any(byte < 0x20 and byte not in b"\r\n" for byte in output):
        problems.append("a control byte other than a line end was written")
    return problems


def case(name, term, locale, display="auto", speed="max"):
    utf8 = locale.endswith("UTF-8")
    graphic = name != "monomirv"

    def run_case():
        problems = []
        run = TerminalRun([program(name)], DATA,
                          environment(term, locale, MIRVAL_DISPLAY=display, MIRVAL_SPEED=speed))
        try:
            refused = graphic and display == "terminal"
            if not refused:
                run.wait_quiet(0.5 if speed == "max" else 1.0)
                run.type(b"x")
            status = run.wait_end(20)
            if status != (2 if refused else 0):
                problems.append("ended %s" % describe_status(status))
            problems += escape_problems(run.output, utf8)
            why = (b"TERM=dumb" if term else b"TERM is not set")
            if refused:
                line = b"%s: MIRVAL_DISPLAY=terminal: %s: " % (name.encode(), why)
                if not run.output.startswith(line) or run.output.count(b"\n") != 1:
                    problems.append("not one line refusing the display: %r" % run.output[:200])
            elif graphic:
                line = b"%s: %s: " % (name.encode(), why)
                if not run.output.startswith(line) or run.output.count(b"\n") != 1:
                    problems.append("not one line saying why nothing is shown: %r"
                                    % run.output[:200])
            elif run.output != banner_text(utf8):
                problems.append("the banner is not its plain text: %r" % run.output[:300])
            problems += run.given_back_problems()
        finally:
            run.close()
        return problems

    shown_term = "TERM=" + term if term is not None else "no TERM"
    return ("%s, %s, LC_ALL=%s, MIRVAL_DISPLAY=%s%s"
            % (name, shown_term, locale, display, "" if speed == "max" else ", default speed"),
            run_case)


CASES = [case(name, term, locale)
         for term in ("dumb", None)
         for locale in ("C", "C.UTF-8")
         for name in ("egamirv", "cgamirv", "monomirv")]
CASES += [
    case("monomirv", "dumb", "C.UTF-8", speed="1"),  # the banner printed as it is paced
    case("egamirv", "dumb", "C", display="terminal"),
    case("monomirv", None, "C", display="terminal"),
]


def main():
    for name in ("egamirv", "cgamirv", "monomirv"):
        if not os.access(program(name), os.X_OK):
            print("FAIL: %s has not been built" % program(name))
            return 1
    failures = 0
    for name, run_case in CASES:
        problems = run_case()
        print(("FAIL: " if problems else "ok: ") + name)
        for problem in problems:
            print("    " + problem)
        failures += bool(problems)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
