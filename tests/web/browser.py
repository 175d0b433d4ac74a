"""Headless chromium driven over the DevTools protocol on a pipe (--remote-debugging-pipe): no
websocket and no package beyond the standard library. One page, its commands and its events; and
the site served as a static folder."""

import base64
import functools
import http.server
import json
import os
import shutil
import subprocess
import tempfile
import threading
import time


def chromium_path():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    return None


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *_):
        pass


def serve(directory):
    """The site as `python3 -m http.server -d SITE` serves it; returns the server and its URL."""
    handler = functools.partial(QuietHandler, directory=directory)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, "http://127.0.0.1:%d/" % server.server_address[1]


class Browser:
    def __init__(self, width=1000, height=800):
        self.profile = tempfile.mkdtemp(prefix="mirval-page-")
        to_browser_read, self._to_browser = os.pipe()
        self._from_browser, from_browser_write = os.pipe()
        arguments = [chromium_path(), "--headless=new", "--remote-debugging-pipe",
                     f"--user-data-dir={self.profile}", f"--window-size={width},{height}",
                     "--no-first-run", "--no-default-browser-check", "--disable-gpu",
                     "--disable-extensions", "--mute-audio", "about:blank"]
        # The browser's sandbox needs a user other than root.
        if os.geteuid() == 0:
            arguments.insert(1, "--no-sandbox")

        def give_pipes():
            os.dup2(to_browser_read, 3)
            os.dup2(from_browser_write, 4)

        self._process = subprocess.Popen(arguments, preexec_fn=give_pipes, pass_fds=(3, 4),
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser_read)
        os.close(from_browser_write)
        self._buffer = b""
        self._next_id = 0
        self.events = []
        target = self.command("Target.createTarget", url="about:blank")["targetId"]
        self._session = self.command("Target.attachToTarget", targetId=target,
                                     flatten=True)["sessionId"]
        self.command("Page.enable", session=True)
        self.command("Runtime.enable", session=True)

    def close(self):
        try:
            self.command("Browser.close")
        except (OSError, RuntimeError):
            pass
        try:
            self._process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self._process.kill()
            self._process.wait()
        os.close(self._to_browser)
        os.close(self._from_browser)
        shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def _read_message(self):
        while b"\0" not in self._buffer:
            chunk = os.read(self._from_browser, 1 << 20)
            if not chunk:
                raise RuntimeError("the browser closed its pipe")
            self._buffer += chunk
        message, self._buffer = self._buffer.split(b"\0", 1)
        return json.loads(message)

    def command(self, method, session=False, **params):
        self._next_id += 1
        message = {"id": self._next_id, "method": method, "params": params}
        if session:
            message["sessionId"] = self._session
        os.write(self._to_browser, json.dumps(message).encode() + b"\0")
        while True:
            reply = self._read_message()
            if reply.get("id") == self._next_id:
                if "error" in reply:
                    raise RuntimeError(f"{method}: {reply['error']}")
                return reply.get("result", {})
            self.events.append(reply)

    def navigate(self, url):
        self.events.clear()
        self.command("Page.navigate", session=True, url=url)
        self.wait_for(lambda: any(event.get("method") == "Page.loadEventFired"
                                  for event in self.events), 10, "the page's load")

    def evaluate(self, expression):
        result = self.command("Runtime.evaluate", session=True, expression=expression,
                              returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def wait_for(self, condition, timeout_s, what):
        deadline = time.monotonic() + timeout_s
        while time.monotonic() < deadline:
            if condition():
                return
            time.sleep(0.02)
            # Events that came meanwhile are read with the next command.
            self.command("Runtime.evaluate", session=True, expression="0")
        raise AssertionError(f"{what} did not come within {timeout_s} s")

    def key(self, key, code, text=None, modifiers=0, windows_code=0):
        """A key pressed and let go, as a person types it (modifiers: 1 Alt, 2 Ctrl, 8 Shift)."""
        down = {"type": "keyDown" if text else "rawKeyDown", "key": key, "code": code,
                "modifiers": modifiers, "windowsVirtualKeyCode": windows_code}
        if text:
            down["text"] = text
        self.command("Input.dispatchKeyEvent", session=True, **down)
        self.command("Input.dispatchKeyEvent", session=True, type="keyUp", key=key, code=code,
                     modifiers=modifiers, windowsVirtualKeyCode=windows_code)

    def screenshot_png(self):
        return base64.b64decode(self.command("Page.captureScreenshot", session=True,
                                             format="png")["data"])
