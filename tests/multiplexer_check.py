"""The programs inside tmux and GNU screen, and in a locale that is not UTF-8, as a person runs
them: what they send (logged by `script` between the program and the multiplexer), the title and
the screen after the run.

    multiplexer_check.py BUILD_DIR SOURCE_DIR

Prints one line a check; exit status 1 when one failed.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from terminal_run import TerminalRun, program_environment  # noqa: E402

BUILD, SOURCE = (os.path.abspath(path) for path in sys.argv[1:3])
DATA = os.path.join(SOURCE, "data")
failures = 0


def report(name, problems):
    global failures
    print(("FAIL: " if problems else "ok: ") + name)
    for problem in problems:
        print("    " + problem)
    failures += bool(problems)


def wait_for(condition, seconds=20):
    until = time.monotonic() + seconds
    while time.monotonic() < until:
        if condition():
            return True
        time.sleep(0.1)
    return False


# The command a multiplexer's window runs: egamirv (its bytes logged by `script`), then a prompt
# mark, then a pause that keeps the window.
def window_command(work, settings):
    inner = "env %s %s" % (" ".join(settings), os.path.join(BUILD, "egamirv"))
    return ("cd %s && script -q -f -e -c '%s' %s/log; echo $? >%s/status; "
            "printf PROMPT; sleep 60") % (DATA, inner, work, work)


def sent_problems(log, true_colour_allowed):
    problems = []
    if b"\x1b_" in log:
        problems.append("an application command (the kitty query) was sent")
    if not true_colour_allowed and re.search(rb"\x1b\[[0-9;]*[34]8;2;", log):
        problems.append("24-bit colours were sent")
    if b"\x1b[?1049h" not in log:
        problems.append("nothing was drawn")
    return problems


def in_tmux(work):
    server = ["tmux", "-L", "mirval-check", "-f", "/dev/null"]
    environment = dict(os.environ, COLORTERM="truecolor")
    environment.pop("TMUX", None)
    settings = ["MIRVAL_DISPLAY=terminal", "MIRVAL_SPEED=max"]
    try:
        subprocess.run(server + ["new-session", "-d", "-x", "80", "-y", "24",
                                 window_command(work, settings)], env=environment, check=True)
        subprocess.run(server + ["select-pane", "-T", "before"], check=True)
        problems = []
        if not wait_for(lambda: os.path.exists(os.path.join(work, "log")) and
                        b"\x1b[?1049h" in open(os.path.join(work, "log"), "rb").read()):
            return ["the card was not drawn"]
        time.sleep(1)
        subprocess.run(server + ["send-keys", "x"], check=True)
        if not wait_for(lambda: os.path.exists(os.path.join(work, "status"))):
            return ["a key did not end the program"]
        time.sleep(0.3)
        title = subprocess.run(server + ["display-message", "-p", "#{pane_title}"],
                               capture_output=True, text=True).stdout.strip()
        if title != "before":
            problems.append("the pane's title is %r, not 'before'" % title)
        screen = subprocess.run(server + ["capture-pane", "-p"], capture_output=True,
                                text=True).stdout.splitlines()
        if not any(line.startswith("PROMPT") for line in screen):
            problems.append("the prompt does not start a line: %r" % screen[:3])
        with open(os.path.join(work, "log"), "rb") as file:
            # tmux shows 24-bit colours where the terminal outside does.
            problems += sent_problems(file.read(), True)
        return problems
    finally:
        subprocess.run(server + ["kill-server"], stderr=subprocess.DEVNULL)


def in_screen(work):
    name = "mirval-check-%d" % os.getpid()
    environment = dict(os.environ, COLORTERM="truecolor", TERM="xterm-256color",
                       SCREENDIR=os.path.join(work, "sockets"))
    os.makedirs(environment["SCREENDIR"], mode=0o700)
    with open(os.path.join(work, "screenrc"), "w") as file:
        # screen's default: no alternate screen.
        file.write("altscreen off\nstartup_message off\n")
    settings = ["MIRVAL_DISPLAY=terminal", "MIRVAL_SPEED=max"]
    screen = ["screen", "-S", name]
    try:
        # On a terminal of its own, 80 x 24.
        run = TerminalRun([shutil.which("screen"), "-c", os.path.join(work, "screenrc"), "-S", name, "-t",
                           "before", "sh", "-c", window_command(work, settings)], DATA,
                          environment)
        problems = []
        if not run.wait_for(lambda: os.path.exists(os.path.join(work, "log")) and
                        b"\x1b[?1049h" in open(os.path.join(work, "log"), "rb").read()):
            run.close()
            return ["the card was not drawn"]
        run.pump(1)
        subprocess.run(screen + ["-X", "stuff", "x"], env=environment)
        if not run.wait_for(lambda: os.path.exists(os.path.join(work, "status"))):
            run.close()
            return ["a key did not end the program"]
        run.pump(0.3)
        title = subprocess.run(screen + ["-Q", "title"], env=environment, capture_output=True,
                               text=True).stdout.strip()
        if title != "before":
            problems.append("the window's title is %r, not 'before'" % title)
        copy = os.path.join(work, "hardcopy")
        subprocess.run(screen + ["-X", "hardcopy", copy], env=environment)
        run.wait_for(lambda: os.path.exists(copy), 5)
        with open(copy, errors="replace") as file:
            lines = file.read().splitlines()
        if not any(line.startswith("PROMPT") for line in lines):
            problems.append("the prompt does not start a line: %r" % lines[:3])
        with open(os.path.join(work, "log"), "rb") as file:
            problems += sent_problems(file.read(), False)
        run.close()
        return problems
    finally:
        subprocess.run(screen + ["-X", "quit"], env=environment, stderr=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL)


def plain_bytes(name, settings):
    """A run in a locale that is not UTF-8: no byte above 127 reaches the terminal."""
    environment = program_environment(**settings)
    environment.update(LC_ALL="C", LANG="C")
    run = TerminalRun([os.path.join(BUILD, name)], DATA, environment)
    problems = []
    try:
        run.pump(0.3)
        run.type(b"\x1b[?62c")  # the device attributes, for a program that asks
        if not run.wait_quiet(0.8, 15):
            problems.append("it did not settle")
        run.type(b"x")
        run.wait_end(10)
        high = [byte for byte in run.output if byte > 127]
        if high:
            problems.append("%d bytes above 127 sent, the first at %d" %
                            (len(high), next(i for i, b in enumerate(run.output) if b > 127)))
        if not run.output:
            problems.append("nothing was shown")
    finally:
        run.close()
    return problems


for name, case in (("egamirv inside tmux, COLORTERM=truecolor", in_tmux),
                   ("egamirv inside GNU screen without its alternate screen, COLORTERM=truecolor",
                    in_screen)):
    work = tempfile.mkdtemp(prefix="mirval-multiplexer-")
    try:
        report(name + ": no title, no 24-bit colour, the prompt at the start of a line",
               case(work))
    finally:
        shutil.rmtree(work, ignore_errors=True)
report("egamirv with LC_ALL=C: no byte above 127",
       plain_bytes("egamirv", dict(MIRVAL_DISPLAY="terminal", MIRVAL_SPEED="max",
                                   MIRVAL_TERMINAL_GRAPHICS="blocks")))
report("monomirv with LC_ALL=C: no byte above 127",
       plain_bytes("monomirv", dict(MIRVAL_DISPLAY="terminal", MIRVAL_SPEED="max")))
sys.exit(1 if failures else 0)
