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


def on_a_pseudo_terminal(work):
    """The same on a pseudo-terminal, the card shown on it: nothing but the programs' own
    sequences reach it, and those are given back."""
    directory = os.path.join(work, HOSTILE)
    os.mkdir(directory)
    problems = []
    runs = ((["egamirv"], dict(MIRVAL_DISPLAY="terminal", MIRVAL_SPEED="max", MIRVAL_DATA=""), 1),
            (["monomirv"], dict(MIRVAL_TEXT_MODE=HOSTILE), 2),
            (["cgamirv", HOSTILE], {}, 2))
    for argv, settings, expected in runs:
        session = TerminalRun([program(argv[0])] + argv[1:], directory,
                              program_environment(**settings))
        try:
            session.wait_quiet()
            if session.status is None:
                session.type(b"x")
            found = []
            expect_end(session, found, (expected,))
            problems.extend("%s: %s" % (argv[0], p) for p in found)
            # The programs' own questions for the palette's colours are the only OSC they send.
            output = re.sub(rb"\x1b\]4;\d+;\?\x1b\\", b"", session.output)
            for raw in (b"\x1b]", b"\x1b[31m", b"\x7f", b"\xff"):
                if raw in output:
                    problems.append("%s: %r reached the terminal" % (argv[0], raw))
            if HOSTILE_SHOWN.encode() not in session.output:
                problems.append("%s: the name was not shown escaped" % argv[0])
        finally:
            session.close()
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


# --- Written files: beside the target, renamed into place; what cannot be written found at start.
def card_snapshot(work, path, **settings):
    """egamirv with no display and its key from the null device, its snapshot at path."""
    return run([program("egamirv")], cwd=work, MIRVAL_DISPLAY="none", MIRVAL_SNAPSHOT=path,
               **settings)


def planted_link(variable, ending):
    def case(work):
        victim = os.path.join(work, "victim")
        with open(victim, "wb") as out:
            out.write(b"precious\n")
        target = os.path.join(work, "out" + ending)
        os.symlink(victim, target)
        status, _, error = run([program("egamirv")], cwd=work, MIRVAL_DISPLAY="none",
                               **{variable: target})
        problems = []
        expect_status(problems, status, 0)
        with open(victim, "rb") as kept:
            if kept.read() != b"precious\n":
                problems.append("the link's target was written through it")
        if os.path.islink(target) or not os.path.getsize(target):
            problems.append("the link was not replaced by the file")
        return problems
    return case


def tool_planted_link(work):
    victim = os.path.join(work, "victim")
    with open(victim, "wb") as out:
        out.write(b"precious\n")
    problems = []
    for command in (["sheet", FONT], ["text", FONT, "AB"]):
        target = os.path.join(work, "%s.png" % command[0])
        os.symlink(victim, target)
        status, _, error = run([program("mirvalfont")] + command + [target], cwd=work)
        expect_status(problems, status, 0)
        if os.path.islink(target):
            problems.append("%s: the link was not replaced" % command[0])
    with open(victim, "rb") as kept:
        if kept.read() != b"precious\n":
            problems.append("the link's target was written through it")
    return problems


class SmallDisk:
    """A directory on a file system of its own, nearly full: a tmpfs where it may be mounted (as
    root), else a file-size limit a little above what stands there."""

    def __init__(self, work):
        self.directory = os.path.join(work, "disk")
        os.mkdir(self.directory)
        self.mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs",
                                       self.directory], capture_output=True).returncode == 0
        self.limits = {}

    def fill(self):
        """Leaves no room beyond what stands there now."""
        if not self.mounted:
            self.limits = {resource.RLIMIT_FSIZE: 256}
            return
        filler = os.open(os.path.join(self.directory, "filler"), os.O_WRONLY | os.O_CREAT)
        try:
            for size in (4096, 1):
                while os.write(filler, b"\0" * size) == size:
                    pass
        except OSError:
            pass
        finally:
            os.close(filler)

    def close(self):
        if self.mounted:
            subprocess.run(["umount", "-l", self.directory])


def full_disk(variable, ending, name="egamirv"):
    def case(work):
        disk = SmallDisk(work)
        try:
            target = os.path.join(disk.directory, "card" + ending)
            with open(target, "wb") as out:
                out.write(b"the old file\n")
            disk.fill()
            done = subprocess.run(
                [program(name)], cwd=DATA, stdin=subprocess.DEVNULL, capture_output=True,
                env=program_environment(MIRVAL_DISPLAY="none", **{variable: target}),
                preexec_fn=lambda: (signal.signal(signal.SIGXFSZ, signal.SIG_IGN),
                                    [resource.setrlimit(k, (v, v)) for k, v in
                                     disk.limits.items()]),
                timeout=20)
            problems = []
            expect_status(problems, done.returncode, 1)
            with open(target, "rb") as kept:
                if kept.read() != b"the old file\n":
                    problems.append("the old file was changed")
            reason = b"No space left on device" if disk.mounted else b"File too large"
            if reason not in done.stderr or b"libpng" in done.stderr:
                problems.append("the line does not give the system's reason alone: %r"
                                % done.stderr)
            left = sorted(set(os.listdir(disk.directory)) - {"filler", "card" + ending})
            if left:
                problems.append("files left beside it: %s" % left)
            return problems
        finally:
            disk.close()
    return case


def refused_at_start(make, variable, ending, seconds=1):
    """What stands at the output path is made by make(path); the program refuses it at once."""
    def case(work):
        target = os.path.join(work, "out" + ending)
        make(target)
        started = time.monotonic()
        try:
            status, output, error = run([program("egamirv")], cwd=work, timeout=5,
                                        MIRVAL_DISPLAY="none", **{variable: target})
        except subprocess.TimeoutExpired:
            return ["still running after 5 s"]
        problems = []
        took = time.monotonic() - started
        if took > seconds:
            problems.append("it took %.1f s" % took)
        expect_status(problems, status, 2)
        if output or error.count(b"\n") != 1:
            problems.append("not one line and nothing else: %r %r" % (output, error))
        return problems
    return case


def as_nobody():
    """Runs the child as the unprivileged user when the test runs as root, for whom permissions
    do not count; anyone else is checked as themselves."""
    if os.getuid() == 0:
        os.setgid(65534)
        os.setuid(65534)


def unwritable_existing(work):
    os.chmod(work, 0o777)
    target = os.path.join(work, "card.png")
    with open(target, "wb") as out:
        out.write(b"the old file")
    os.chmod(target, 0o444)
    done = subprocess.run([program("egamirv")], cwd=work, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=10, preexec_fn=as_nobody,
                          env=program_environment(MIRVAL_DISPLAY="none", MIRVAL_SNAPSHOT=target))
    problems = []
    expect_status(problems, done.returncode, 2)
    if done.stdout:
        problems.append("the program ran: %r" % done.stdout[:80])
    return problems


def one_file_twice(work):
    snapshot = os.path.join(work, "card.png")
    open(snapshot, "wb").close()
    record = os.path.join(work, "card.gif")
    os.symlink(snapshot, record)
    problems = []
    status, _, error = run([program("egamirv")], cwd=work, MIRVAL_DISPLAY="none",
                           MIRVAL_SNAPSHOT=snapshot, MIRVAL_RECORD=record)
    expect_status(problems, status, 2)
    return problems


def tool_never_over_its_input(work):
    font = os.path.join(work, "MIRVAL3.PCX")
    shutil.copy(FONT, font)
    os.symlink(font, os.path.join(work, "font-link.png"))
    problems = []
    for command in (["sheet", "out.png", "MIRVAL3.PCX"],  # the arguments swapped
                    ["sheet", "MIRVAL3.PCX", "font-link.png"],
                    ["text", "MIRVAL3.PCX", "A", "font-link.png"],
                    ["text", "MIRVAL3.PCX", "A", "MIRVAL3.PCX"]):
        status, _, _ = run([program("mirvalfont")] + command, cwd=work)
        if status != 2:
            problems.append("%s: %s, not exit code 2" % (" ".join(command),
                                                         describe_status(status)))
        with open(font, "rb") as kept, open(FONT, "rb") as original:
            if kept.read() != original.read():
                problems.append("%s wrote over the font" % " ".join(command))
                shutil.copy(FONT, font)
    return problems


def tool_unreadable_font(work):
    problems = []
    for command in (["sheet", "missing.pcx", "out.png"], ["text", "missing.pcx", "A", "out.png"]):
        status, _, _ = run([program("mirvalfont")] + command, cwd=work)
        expect_status(problems, status, 1)
        if os.path.exists(os.path.join(work, "out.png")):
            problems.append("%s wrote a picture" % command[0])
            os.unlink(os.path.join(work, "out.png"))
    return problems


# --- What the terminal answers is bounded, and an answer is never keys, however it comes.
def lying_terminal(answer, columns=80, rows=24, graphics="kitty", pause=0.0, believed=False):
    """The terminal answers the queries with answer (a list of pieces, pause seconds apart); the
    card must be drawn, wait for its key and end at it, quickly."""
    def case(work):
        limits = {} if sanitized_build() else {resource.RLIMIT_AS: 1 << 30}
        session = TerminalRun([program("egamirv")], DATA,
                              program_environment(MIRVAL_DISPLAY="terminal", MIRVAL_SPEED="max",
                                                  MIRVAL_TERMINAL_GRAPHICS=graphics),
                              columns=columns, rows=rows, limits=limits)
        problems = []
        try:
            if answer:
                if not session.wait_output(b"\x1b[c", seconds=5):
                    return ["the terminal was not asked"]
                for piece in answer:
                    session.type(piece)
                    session.pump(pause)
            if not session.wait_output(CARD_START, seconds=10) or not session.wait_quiet():
                return ["the card was not drawn (%s)" % describe_status(session.status)]
            if session.status is not None:
                return ["it ended before its key: %s" % describe_status(session.status)]
            shown = session.output.split(CARD_START, 1)[1]
            if not believed and (b"\x1b_Ga=" in shown or b"\x1bP" in shown):
                problems.append("the picture was sent in pixels for a size beyond belief")
            typed = time.monotonic()
            session.type(b"x")
            expect_end(session, problems, (0,), seconds=10)
            if session.ended_at is not None and session.ended_at - typed > 3:
                problems.append("the key took %.1f s to end it" % (session.ended_at - typed))
        finally:
            session.close()
        return problems
    return case


# --- mirvalfont reads as the programs do, and says what they would meet.
def tool_huge_sparse_font(work):
    if sanitized_build():
        return None  # the sanitizers reserve more address space than the limit leaves
    font = os.path.join(work, "huge.pcx")
    with open(font, "wb") as out:
        out.truncate(48 << 20)
    done = subprocess.run([program("mirvalfont"), "check", font], capture_output=True, timeout=60,
                          preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_AS,
                                                                (90 << 20, 90 << 20)))
    problems = []
    expect_status(problems, done.returncode, 1)
    if b"Input past end of file" not in done.stdout or done.stderr:
        problems.append("not the programs' finding: %r %r" % (done.stdout[:200], done.stderr))
    return problems


def tool_glyph_never_fits(work):
    font = os.path.join(work, "wide.pcx")
    with open(font, "wb") as out:
        out.write(b"65,20,400,1\r\nR5\r\n0,22,7,0\r\n")
    problems = []
    status, output, _ = run([program("mirvalfont"), "check", font], cwd=work)
    expect_status(problems, status, 1)
    if b"can never fit" not in output or b"warning: glyph 65" in output:
        problems.append("not said as a problem: %r" % output)
    return problems


def tool_text_outside_the_code_page(work):
    problems = []
    for text in ("\u00e9\U0001F600", "A\udcff"):
        status, _, error = run([program("mirvalfont"), "text", FONT, text, "out.png"], cwd=work)
        expect_status(problems, status, 2)
        if os.path.exists(os.path.join(work, "out.png")):
            problems.append("a picture was written for %r" % text)
    return problems


# --- The line on standard error says what really happened.
def no_descriptors_left(work):
    if sanitized_build():
        return None  # the sanitizers' own checks need descriptors of their own
    # The font is looked for beyond the working directory: a directory's descriptor takes the
    # one descriptor left beside the standard three, and the font's open finds none.
    done = subprocess.run([program("egamirv")], cwd=work, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=10,
                          env=program_environment(MIRVAL_DISPLAY="none"),
                          preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (4, 4)))
    problems = []
    expect_status(problems, done.returncode, 1)
    if b"Too many open files" not in done.stderr or b"not found" in done.stderr:
        problems.append("the line does not name the cause: %r" % done.stderr)
    return problems


def unsearchable_working_directory(work):
    os.chmod(work, 0o755)
    directory = os.path.join(work, "closed")
    os.mkdir(directory, 0o700)

    def closed_behind():
        """In it, then it may not be searched: as nobody, or by its owner once it is mode 0."""
        os.chdir(directory)
        if os.getuid() == 0:
            as_nobody()
        else:
            os.chmod(".", 0)
    empty = os.path.join(work, "empty")
    os.mkdir(empty, 0o755)
    problems = []
    for data, expected in ((DATA, 0), (empty, 1)):
        os.chmod(directory, 0o700)
        done = subprocess.run([program("egamirv")], stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=10,
                              preexec_fn=closed_behind,
                              env=program_environment(MIRVAL_DISPLAY="none", MIRVAL_SPEED="max",
                                                      MIRVAL_DATA=data))
        if done.returncode != expected:
            problems.append("with MIRVAL_DATA=%s: %s, not %s: %r" % (
                data, describe_status(done.returncode), describe_status(expected), done.stderr))
        if expected and b"cannot be searched (Permission denied)" not in done.stderr:
            problems.append("the line does not name the cause: %r" % done.stderr)
    os.chmod(directory, 0o700)  # so that it can be removed
    return problems


def deleted_working_directory(work):
    directory = os.path.join(work, "gone")
    os.mkdir(directory)
    done = subprocess.run([program("egamirv")], stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=10, env=program_environment(MIRVAL_DISPLAY="none", MIRVAL_DATA=""),
                          preexec_fn=lambda: (os.chdir(directory), os.rmdir(directory)))
    problems = []
    expect_status(problems, done.returncode, 1)
    if b"which has been deleted" not in done.stderr or b"(looked in )" in done.stderr:
        problems.append("the line does not say the directory was deleted: %r" % done.stderr)
    return problems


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
    ("those names and settings on a pseudo-terminal", "only the programs' own sequences, given "
     "back", "1 / 2", on_a_pseudo_terminal),
    ("those names and settings in a tmux pane", "title, colours and modes as before", "-",
     under_tmux),
] + [
    ("every default-fatal signal during %s" % stage,
     "raw mode, cursor, wrap and alternate screen given back", "the signal", signals_at(stage))
    for stage in STAGES
] + [
    ("a link planted at the snapshot path, to another file", "the link replaced, its target "
     "unchanged", "0", planted_link("MIRVAL_SNAPSHOT", ".png")),
    ("a link planted at the recording path, to another file", "the link replaced, its target "
     "unchanged", "0", planted_link("MIRVAL_RECORD", ".gif")),
    ("a link planted at mirvalfont sheet's and text's output", "the link replaced, its target "
     "unchanged", "0", tool_planted_link),
    ("a full disk under an old snapshot", "the old file intact, the system's reason, no libpng "
     "line", "1", full_disk("MIRVAL_SNAPSHOT", ".png")),
    ("a full disk under monomirv's old text snapshot", "the old file intact, the system's reason",
     "1", full_disk("MIRVAL_SNAPSHOT", ".txt", "monomirv")),
    ("a full disk under an old recording", "the old file intact, the system's reason", "1",
     full_disk("MIRVAL_RECORD", ".gif")),
    ("a FIFO with no reader at the snapshot path", "refused within a second", "2",
     refused_at_start(os.mkfifo, "MIRVAL_SNAPSHOT", ".png")),
    ("a directory at the snapshot path", "refused at start", "2",
     refused_at_start(os.mkdir, "MIRVAL_SNAPSHOT", ".png")),
    ("a directory at the recording path", "refused at start", "2",
     refused_at_start(os.mkdir, "MIRVAL_RECORD", ".gif")),
    ("a snapshot name of 300 characters", "refused at start", "2",
     refused_at_start(lambda path: None, "MIRVAL_SNAPSHOT", "x" * 300 + ".png")),
    ("an existing snapshot file the user may not write", "refused at start", "2",
     unwritable_existing),
    ("MIRVAL_SNAPSHOT and MIRVAL_RECORD naming one file through a link", "refused at start", "2",
     one_file_twice),
    ("mirvalfont sheet and text with the font as output (swapped, through a link, the same)",
     "refused, the font unchanged", "2", tool_never_over_its_input),
    ("mirvalfont sheet and text with a font that cannot be read", "nothing written", "1",
     tool_unreadable_font),
    ("a cell size answer of 9999 x 9999 px", "refused: the card in cells, ended by its key",
     "0", lying_terminal([b"\x1b[6;9999;9999t\x1b[?62c"])),
    ("a terminal of 10,000 x 10,000 cells", "taken as 80 x 24: the key answered at once", "0",
     lying_terminal(None, columns=10000, rows=10000, graphics="blocks")),
    ("the device attributes answer split, its rest 400 ms later", "no key: the card waits", "0",
     lying_terminal([b"\x1b[?6", b"2;4c"], graphics="auto", pause=0.4)),
    ("the cell size answer split, a byte every 200 ms", "no key: the card waits", "0",
     lying_terminal([bytes([c]) for c in b"\x1b[6;20;10t"] + [b"\x1b[?62c"], pause=0.2,
                    believed=True)),
    ("8-bit CSI answers", "no key: the card waits", "0",
     lying_terminal([b"\x9b" b"6;20;10t\x9b?62;4c"], graphics="auto", believed=True)),
    ("mirvalfont check on a 48 MB sparse font with 90 MB of address space",
     "the programs' finding, read item by item", "1", tool_huge_sparse_font),
    ("mirvalfont check on a font with a glyph 400 px wide", "a problem, not a warning", "1",
     tool_glyph_never_fits),
    ("mirvalfont text with an emoji, and with a byte that is no UTF-8", "refused, nothing written",
     "2", tool_text_outside_the_code_page),
    ("no file descriptors left (RLIMIT_NOFILE 4, the font beyond the working directory)",
     "the line says Too many open files", "1", no_descriptors_left),
    ("a working directory that cannot be searched", "the data directory tried; the cause named",
     "0 / 1", unsearchable_working_directory),
    ("a deleted working directory", "the line says it was deleted", "1",
     deleted_working_directory),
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
        if only not in situation + " " + expected:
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
