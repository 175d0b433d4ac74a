#!/usr/bin/env python3
"""The page in headless chromium, served as a static folder: for each program the canvas ends
with the native snapshot's pixels, "save picture" gives them too, the picture is shown sharp and
the card is animated with the frames of the native recording; a key ends a run, a key while the
card is drawn hurries it to the same picture, Ctrl+C twice ends a font of minutes as SIGINT does,
a broken font dropped on the page shows the failure report and the line of the native program,
and a bad setting in the address is refused with the native program's line.

Usage: page_test.py SITE_DIR NATIVE_BUILD_DIR SOURCE_DIR. Exit 77 (skipped) when chromium or the
native programs are missing; under CI=true that fails instead.
"""
import base64
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.dirname(HERE))
import browser  # noqa: E402
import pictures  # noqa: E402
from slow_font import slow_font  # noqa: E402
from terminal_run import TerminalRun, program_environment  # noqa: E402

SITE, NATIVE, SOURCE = (os.path.abspath(path) for path in sys.argv[1:4])
# A font the programs cannot read: its one glyph's stroke string is missing.
BROKEN_FONT = b"65,20,10,1\r\nQ9\r\n"


def skip(reason):
    if os.environ.get("CI") == "true":
        print("FAIL: " + reason + " (CI=true: nothing may be skipped)")
        sys.exit(1)
    print("skipped: " + reason)
    sys.exit(77)


# --- What the native programs give ------------------------------------------------------------

def native_run(program, work, speed="1"):
    """The program on a terminal of its own with no display, ended by a key once it is quiet:
    (exit code, snapshot pixels, recorded frames)."""
    snapshot = os.path.join(work, program + ".png")
    recording = os.path.join(work, program + ".gif")
    run = TerminalRun([os.path.join(NATIVE, program)], work,
                      program_environment(MIRVAL_DISPLAY="none", MIRVAL_SPEED=speed,
                                          MIRVAL_SNAPSHOT=snapshot, MIRVAL_RECORD=recording))
    try:
        run.wait_quiet(0.5)
        run.type(b"x")
        code = run.wait_end()
    finally:
        run.close()
    with open(snapshot, "rb") as file:
        pixels = pictures.png_pixels(file.read())
    with open(recording, "rb") as file:
        frames = pictures.gif_distinct_frames(file.read())
    return code, pixels, frames


def native_failure_report(work):
    """egamirv with the broken font in its working directory, on a terminal, so that the report
    waits for a key as on the page: (the snapshot's pixels, the stderr line)."""
    directory = os.path.join(work, "broken")
    os.mkdir(directory)
    with open(os.path.join(directory, "MIRVAL3.PCX"), "wb") as file:
        file.write(BROKEN_FONT)
    snapshot = os.path.join(work, "report.png")
    run = TerminalRun([os.path.join(NATIVE, "egamirv")], directory,
                      program_environment(MIRVAL_DISPLAY="none", MIRVAL_SNAPSHOT=snapshot))
    try:
        run.wait_quiet(0.8)
        run.type(b"x")
        run.wait_end()
    finally:
        run.close()
    lines = [line for line in run.output.decode(errors="replace").splitlines()
             if line.startswith("egamirv: ")]
    with open(snapshot, "rb") as file:
        return pictures.png_pixels(file.read()), lines[-1] if lines else ""


def native_refusal(setting, value):
    environment = program_environment(MIRVAL_DISPLAY="none", **{setting: value})
    done = subprocess.run([os.path.join(NATIVE, "egamirv")], input=b"", env=environment,
                          capture_output=True, timeout=30)
    return done.returncode, done.stderr.decode().strip()


# --- What the page shows ----------------------------------------------------------------------

def page_state(page):
    return page.evaluate("({...window.mirvalPage, status: document.getElementById('status')"
                         ".textContent, lines: document.getElementById('lines').textContent})")


def canvas_pixels(page):
    """The canvas's own pixels as (width, height, RGB bytes)."""
    encoded = page.evaluate("""(() => {
        const canvas = document.getElementById('screen');
        const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
        let text = '';
        for (let at = 0; at < data.length; at += 4) {
          text += String.fromCharCode(data[at], data[at + 1], data[at + 2]);
        }
        return [canvas.width, canvas.height, btoa(text)];
    })()""")
    return encoded[0], encoded[1], base64.b64decode(encoded[2])


def wait_drawn(page, seconds=30):
    """Waits until the drawing is done: no new frame for a second. Returns the frames shown."""
    deadline = time.monotonic() + seconds
    frames, since = -1, time.monotonic()
    while time.monotonic() < deadline:
        now = page_state(page)["frames"]
        if now != frames:
            frames, since = now, time.monotonic()
        elif time.monotonic() - since > 1.0 and frames > 0:
            return frames
        time.sleep(0.05)
    raise AssertionError("the card was still being drawn after %d s" % seconds)


def wait_ended(page, seconds):
    try:
        page.wait_for(lambda: page_state(page)["ended"], seconds, "the end")
    except AssertionError:
        return None
    return page_state(page)


def press(page, key="x"):
    page.key(key, "Key" + key.upper(), text=key, windows_code=ord(key.upper()))


def press_ctrl_c(page):
    page.key("c", "KeyC", modifiers=2, windows_code=ord("C"))


def differences(shown, expected, what):
    if shown[:2] != expected[:2]:
        return ["%s is %dx%d, the native snapshot %dx%d" % ((what,) + shown[:2] + expected[:2])]
    wrong = sum(1 for at in range(0, len(expected[2]), 3)
                if shown[2][at:at + 3] != expected[2][at:at + 3])
    return ["%s differs from the native snapshot in %d pixels" % (what, wrong)] if wrong else []


def saved_picture(page, downloads):
    """The PNG "save picture" gives, decoded."""
    for name in os.listdir(downloads):
        os.remove(os.path.join(downloads, name))
    page.command("Browser.setDownloadBehavior", behavior="allow", downloadPath=downloads)
    page.evaluate("document.getElementById('save').click()")
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        names = [name for name in os.listdir(downloads) if name.endswith(".png")]
        if names:
            with open(os.path.join(downloads, names[0]), "rb") as file:
                data = file.read()
            if data.endswith(b"IEND\xaeB`\x82"):
                return pictures.png_pixels(data)
        time.sleep(0.05)
    raise AssertionError("save picture gave no PNG")


def unsharp_pixels(page, expected):
    """Pixels of a screenshot inside the shown picture that are no colour of the snapshot: a
    picture scaled sharp shows only those."""
    box = page.evaluate("(() => { const r = document.getElementById('screen')"
                        ".getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; })()")
    width, _, shot = pictures.png_pixels(page.screenshot_png())
    colours = {expected[2][at:at + 3] for at in range(0, len(expected[2]), 3)}
    left, top = int(box[0]) + 1, int(box[1]) + 1
    right, bottom = int(box[0] + box[2]) - 1, int(box[1] + box[3]) - 1
    return sum(1 for y in range(top, bottom) for x in range(left, right)
               if shot[3 * (y * width + x):3 * (y * width + x) + 3] not in colours)


def give_font(page, path):
    """Chooses the file with the page's font button."""
    document = page.command("DOM.getDocument", session=True)["root"]["nodeId"]
    node = page.command("DOM.querySelector", session=True, nodeId=document,
                        selector="#font-file")["nodeId"]
    page.command("DOM.setFileInputFiles", session=True, nodeId=node, files=[path])


def drop_font(page, path):
    """Drags the file from the desktop onto the middle of the picture and lets it go."""
    box = page.evaluate("(() => { const r = document.getElementById('screen')"
                        ".getBoundingClientRect(); return [r.left + r.width / 2, "
                        "r.top + r.height / 2]; })()")
    data = {"items": [], "files": [path], "dragOperationsMask": 1}
    for kind in ("dragEnter", "dragOver", "drop"):
        page.command("Input.dispatchDragEvent", session=True, type=kind, x=box[0], y=box[1],
                     data=data)


# --- The cases --------------------------------------------------------------------------------

def exact_card(program):
    def case(page, url, work):
        problems = []
        code, snapshot, recorded = native_run(program, work)
        page.navigate(url + "?program=" + program)
        frames = wait_drawn(page)
        if not recorded * 0.95 <= frames <= recorded * 1.05:
            problems.append("the page showed %d distinct frames, the native recording has %d"
                            % (frames, recorded))
        unsharp = unsharp_pixels(page, snapshot)
        if unsharp:
            problems.append("%d pixels of the shown picture are no colour of the card" % unsharp)
        press(page)
        state = wait_ended(page, 5)
        if state is None:
            return problems + ["a key did not end it"]
        if state["exitCode"] != code:
            problems.append("exit code %s, native %d" % (state["exitCode"], code))
        if "exit code %d" % code not in state["status"]:
            problems.append("the page says '%s'" % state["status"])
        problems += differences(canvas_pixels(page), snapshot, "the final canvas")
        problems += differences(saved_picture(page, work), snapshot, "the saved picture")
        return problems
    return case


def hurried(page, url, work):
    """A key while the card is drawn: the rest appears at once and the key ends the wait."""
    _, snapshot, recorded = native_run("egamirv", work)
    page.navigate(url + "?program=egamirv")
    page.wait_for(lambda: page_state(page)["frames"] >= 10, 10, "the drawing")
    press(page)
    state = wait_ended(page, 2)
    if state is None:
        return ["the key did not hurry the run to its end within 2 s"]
    problems = differences(canvas_pixels(page), snapshot, "the hurried run's final canvas")
    if state["frames"] >= recorded:
        problems.append("the hurried run showed all %d frames" % state["frames"])
    if state["exitCode"] != 0:
        problems.append("exit code %s" % state["exitCode"])
    return problems


def double_ctrl_c(page, url, work):
    """A font that draws for minutes, chosen with the font button; Ctrl+C hurries, a second while
    the first waits unread ends the run as SIGINT does (status 130)."""
    path = os.path.join(work, "slow.pcx")
    with open(path, "wb") as file:
        file.write(slow_font())
    page.navigate(url + "?program=egamirv")
    page.wait_for(lambda: page_state(page)["frames"] >= 1, 10, "the first frame")
    give_font(page, path)
    page.wait_for(lambda: page_state(page)["runs"] == 2 and page_state(page)["frames"] >= 1, 10,
                  "the run with the slow font")
    # Into its long computation.
    time.sleep(1)
    press_ctrl_c(page)
    time.sleep(0.5)
    if page_state(page)["ended"]:
        return ["one Ctrl+C ended a font of minutes"]
    press_ctrl_c(page)
    state = wait_ended(page, 1.5)
    if state is None:
        return ["the second Ctrl+C did not end the run within 1.5 s"]
    problems = []
    if state["exitCode"] != 130:
        problems.append("exit code %s, not SIGINT's 130" % state["exitCode"])
    if "Ctrl+C" not in state["status"]:
        problems.append("the page says '%s'" % state["status"])
    return problems


def broken_font(page, url, work):
    """A broken font dropped on the page: the failure report on the canvas and, after a key, the
    native program's line under it."""
    report, line = native_failure_report(work)
    path = os.path.join(work, "MIRVAL3.PCX")
    with open(path, "wb") as file:
        file.write(BROKEN_FONT)
    page.navigate(url + "?program=egamirv")
    page.wait_for(lambda: page_state(page)["frames"] >= 1, 10, "the first frame")
    drop_font(page, path)
    page.wait_for(lambda: page_state(page)["runs"] == 2, 5, "the run with the dropped font")
    wait_drawn(page)
    press(page)
    state = wait_ended(page, 5)
    if state is None:
        return ["a key did not end the failure report"]
    problems = differences(canvas_pixels(page), report, "the report on the canvas")
    # The native line names the font's directory on this computer; the page's, its own.
    shown = state["lines"].strip()
    if shown.replace("/MIRVAL3.PCX", "MIRVAL3.PCX") != line.replace(
            os.path.join(work, "broken") + "/", ""):
        problems.append("the page's line is '%s', the native one '%s'" % (shown, line))
    if state["exitCode"] != 1:
        problems.append("exit code %s, not 1" % state["exitCode"])
    return problems


def bad_settings(page, url, work):
    problems = []
    for setting, value in (("MIRVAL_SPEED", "fast"), ("MIRVAL_TEXT_MODE", "80x24")):
        code, line = native_refusal(setting, value)
        page.navigate(url + "?program=egamirv&%s=%s" % (setting, value))
        state = wait_ended(page, 5)
        if state is None:
            problems.append("%s=%s was not refused" % (setting, value))
            continue
        if state["exitCode"] != code or state["lines"].strip() != line:
            problems.append("%s=%s: the page gave %s '%s', native %d '%s'"
                            % (setting, value, state["exitCode"], state["lines"].strip(), code,
                               line))
        if state["frames"] != 0:
            problems.append("%s=%s: the refused run drew" % (setting, value))
    # Settings of files and terminals mean nothing to the page, and a program it has not.
    for query, expected in (("program=egamirv&MIRVAL_DATA=/tmp", "MIRVAL_DATA"),
                            ("program=pong", "program=pong")):
        page.navigate(url + "?" + query)
        state = wait_ended(page, 5)
        said = state and state["lines"] + state["status"]
        if state is None or state["exitCode"] != 2 or expected not in said:
            problems.append("?%s was not refused: %s" % (query, said))
    return problems


CASES = [
    ("cgamirv: the exact card, sharp, animated, ended by a key, saved", exact_card("cgamirv")),
    ("egamirv: the exact card, sharp, animated, ended by a key, saved", exact_card("egamirv")),
    ("monomirv: the exact banner, sharp, animated, ended by a key, saved",
     exact_card("monomirv")),
    ("a key while the card is drawn hurries it to the same picture", hurried),
    ("Ctrl+C twice during a font of minutes ends it as SIGINT", double_ctrl_c),
    ("a broken font dropped on the page shows the report and the line", broken_font),
    ("bad settings in the address are refused", bad_settings),
]


def main():
    if not browser.chromium_path():
        skip("chromium is not installed")
    for program in ("cgamirv", "egamirv", "monomirv"):
        if not os.access(os.path.join(NATIVE, program), os.X_OK):
            skip("the native %s is not built in %s (cmake --build --preset default)"
                 % (program, NATIVE))
        if not os.path.exists(os.path.join(SITE, program + ".wasm")):
            print("FAIL: %s.wasm is not in %s" % (program, SITE))
            return 1
    server, url = browser.serve(SITE)
    work_root = tempfile.mkdtemp(prefix="mirval-page-test-")
    failures = 0
    try:
        with browser.Browser() as page:
            for name, case in CASES:
                work = tempfile.mkdtemp(dir=work_root)
                try:
                    problems = case(page, url, work)
                except AssertionError as error:
                    problems = [str(error)]
                print(("FAIL: " if problems else "ok: ") + name, flush=True)
                for problem in problems:
                    print("    " + problem)
                failures += bool(problems)
    finally:
        server.shutdown()
        shutil.rmtree(work_root, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
