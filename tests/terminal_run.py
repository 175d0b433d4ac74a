"""Runs a program whole on a pseudo-terminal of its own, as a person starts it from a shell, and
looks at what it leaves: the bytes it wrote to the terminal, the terminal's modes, its exit status
and what was typed but never read. Used by the keyboard tests; one program runs at a time, its
output read whenever the test waits.
"""
import fcntl
import os
import re
import resource
import select
import signal
import struct
import sys
import termios
import time

# The terminal modes a program may change on the screen, each with the state that gives it back:
# the alternate screen, the cursor shown and line wrap.
GIVEN_BACK_MODES = {"1049": "l", "25": "h", "7": "h"}
MODE_SWITCH = re.compile(rb"\x1b\[\?(\d+)([hl])")


def screen_modes(output):
    """The last setting of each private mode in the bytes a program wrote."""
    modes = {}
    for number, setting in MODE_SWITCH.findall(output):
        modes[number.decode()] = setting.decode()
    return modes


def skip(reason):
    """Ends the test as skipped (ctest's SKIP_RETURN_CODE), saying why. Under CI=true, whose
    machine has every tool installed and every feature built, a skip is a failure."""
    if os.environ.get("CI") == "true":
        print("FAIL: would skip, but CI=true has every tool: " + reason)
        sys.exit(1)
    print("skipped: " + reason)
    sys.exit(77)


def built(build, feature):
    """Whether the build made the feature (window, recording, sixel, sanitize), as its
    mirval-features file says."""
    try:
        with open(os.path.join(build, "mirval-features")) as features:
            return feature + "=ON" in features.read().split()
    except OSError:
        return False


def program_environment(**settings):
    """The caller's environment without any MIRVAL_ setting, then the given ones."""
    environment = {k: v for k, v in os.environ.items() if not k.startswith("MIRVAL_")}
    environment["TERM"] = "xterm-256color"
    environment.update({k: str(v) for k, v in settings.items()})
    return environment


class TerminalRun:
    """One program on a new pseudo-terminal that is its controlling terminal.

    stdin: "terminal", "null" (the null device) or "pipe" (a pipe kept open and never written,
    as `sleep 100 | program`); stdout: "terminal" or "pipe" (read with read_pipe()), or
    "closed pipe" (a pipe whose reader is gone before the program starts).
    """

    def __init__(self, argv, cwd, environment, stdin="terminal", stdout="terminal",
                 columns=160, rows=50, ignored=(), limits=None):
        self.master, slave = os.openpty()
        fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        # Kept open, so that what was typed and not read can be looked at after the end.
        self.slave = slave
        self.before = termios.tcgetattr(self.master)
        self.output = b""
        self.status = None  # once ended: the exit code, or minus the signal that ended it
        self.ended_at = None
        self.input_writer = None
        self.pipe_reader = None
        child_stdin = slave
        if stdin == "null":
            child_stdin = os.open(os.devnull, os.O_RDONLY)
        elif stdin == "pipe":
            child_stdin, self.input_writer = os.pipe()
        child_stdout = slave
        if stdout in ("pipe", "closed pipe"):
            self.pipe_reader, child_stdout = os.pipe()
            if stdout == "closed pipe":
                os.close(self.pipe_reader)
                self.pipe_reader = None
        slave_name = os.ttyname(slave)
        self.pid = os.fork()
        if self.pid == 0:  # the child: no Python beyond what exec needs
            try:
                os.setsid()
                os.close(os.open(slave_name, os.O_RDWR))  # the controlling terminal
                os.dup2(child_stdin, 0)
                os.dup2(child_stdout, 1)
                os.dup2(slave, 2)
                os.closerange(3, 1024)
                for number in (signal.SIGPIPE, signal.SIGINT, signal.SIGXFSZ):
                    signal.signal(number, signal.SIG_DFL)
                for number in ignored:
                    signal.signal(number, signal.SIG_IGN)
                resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
                for limit, value in (limits or {}).items():
                    resource.setrlimit(limit, (value, value))
                os.chdir(cwd)
                os.execve(argv[0], argv, environment)
            finally:
                os._exit(127)
        for descriptor in {child_stdin, child_stdout} - {slave}:
            os.close(descriptor)
        self.started_at = time.monotonic()

    # --- Waiting, while the output is read.
    def pump(self, seconds):
        """Reads what the program writes for up to `seconds`; notes its end."""
        until = time.monotonic() + seconds
        if self.master is None:  # hung up: only the end can be seen
            time.sleep(max(seconds, 0))
            self.poll_end()
            return
        while True:
            left = until - time.monotonic()
            ready, _, _ = select.select([self.master], [], [], max(left, 0))
            if ready:
                try:
                    self.output += os.read(self.master, 65536)
                except OSError:
                    pass
            self.poll_end()
            if left <= 0:
                return

    def poll_end(self):
        if self.status is not None:
            return True
        pid, status = os.waitpid(self.pid, os.WNOHANG)
        if pid == 0:
            return False
        self.ended_at = time.monotonic()
        self.status = os.waitstatus_to_exitcode(status)
        return True

    def wait_for(self, condition, seconds=10):
        """True once condition() holds, within `seconds`."""
        until = time.monotonic() + seconds
        while time.monotonic() < until:
            if condition():
                return True
            self.pump(0.02)
        return condition()

    def wait_output(self, text, seconds=10, after=0):
        return self.wait_for(lambda: text in self.output[after:], seconds)

    def wait_quiet(self, quiet_seconds=0.3, seconds=10):
        """Waits until the program has written nothing for quiet_seconds."""
        until = time.monotonic() + seconds
        while time.monotonic() < until:
            length = len(self.output)
            self.pump(quiet_seconds)
            if len(self.output) == length:
                return True
        return False

    def wait_end(self, seconds=10):
        """The exit status within `seconds`, else None (the program is then ended)."""
        if self.wait_for(self.poll_end, seconds):
            self.pump(0.05)
            return self.status
        self.kill()
        return None

    def kill(self):
        if self.status is None:
            try:
                os.kill(self.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            os.waitpid(self.pid, 0)
            self.status = -signal.SIGKILL

    # --- What the person does and sees.
    def type(self, data):
        os.write(self.master, data)

    def signal(self, number):
        os.kill(self.pid, number)

    def hang_up(self):
        """The terminal goes away, as a closed terminal window's does."""
        os.close(self.master)
        self.master = None

    def modes(self):
        return termios.tcgetattr(self.master)

    def resize(self, columns, rows):
        """The terminal takes another size, as a resized terminal window does (SIGWINCH)."""
        fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))

    def write_input(self, data):
        """Writes to the program's standard input (stdin="pipe")."""
        os.write(self.input_writer, data)

    def end_input(self):
        """Closes the writing end of the program's standard input (stdin="pipe")."""
        os.close(self.input_writer)
        self.input_writer = None

    def read_pipe(self, count):
        return os.read(self.pipe_reader, count)

    def close_pipe(self):
        os.close(self.pipe_reader)
        self.pipe_reader = None

    def unread_input(self):
        """What was typed and never read, which a shell would now receive."""
        if self.master is None:
            return b""
        modes = termios.tcgetattr(self.slave)
        modes[3] &= ~termios.ICANON
        modes[6][termios.VMIN] = 0
        modes[6][termios.VTIME] = 0
        termios.tcsetattr(self.slave, termios.TCSANOW, modes)
        try:
            return os.read(self.slave, 4096)
        except BlockingIOError:
            return b""

    def given_back_problems(self):
        """What the program failed to give back: the modes, the screen, as a list of words."""
        problems = []
        if self.master is not None and self.modes() != self.before:
            problems.append("the terminal's modes differ from before (%s)" %
                            describe_mode_change(self.before, self.modes()))
        shown = screen_modes(self.output)
        for mode, given_back in GIVEN_BACK_MODES.items():
            if shown.get(mode, given_back) != given_back:
                problems.append("mode ?%s left %s" % (mode, shown[mode]))
        return problems

    def close(self):
        self.kill()
        for descriptor in (self.master, self.slave, self.input_writer, self.pipe_reader):
            if descriptor is not None:
                os.close(descriptor)


def describe_mode_change(before, after):
    names = ["iflag", "oflag", "cflag", "lflag"]
    changed = [names[i] for i in range(4) if before[i] != after[i]]
    if before[6] != after[6]:
        changed.append("control characters")
    return ", ".join(changed)


def describe_status(status):
    if status is None:
        return "still running"
    if status < 0:
        return "ended by %s" % signal.Signals(-status).name
    return "exit code %d" % status


def expect_end(run, problems, expected, seconds=5):
    """The program ends with one of the expected statuses, gives everything back and leaves
    nothing typed for the shell."""
    status = run.wait_end(seconds)
    if status not in expected:
        problems.append("%s, not %s" % (describe_status(status),
                                        " or ".join(describe_status(s) for s in expected)))
    problems.extend(run.given_back_problems())
    left_over = run.unread_input()
    if left_over:
        problems.append("the shell would receive %r" % left_over)


def expect_prompt_end(run, problems, typed_at, expected, bound_seconds=1):
    """As expect_end, and within bound_seconds of the way out typed at typed_at."""
    expect_end(run, problems, expected)
    if run.ended_at is not None:
        took = run.ended_at - typed_at
        print("    ended %.2f s after the second Ctrl+C" % took)
        if took > bound_seconds:
            problems.append("it took %.2f s to end" % took)
