"""Headless Chromium driven through its DevTools protocol, for the browser tests and the page's
benchmark: a browser of its own (a fresh profile in a temporary folder), one page, commands
and their answers, the page's events, typed keys, and the canvas's pixels.

Needs Debian's chromium and python3-websocket (run with /usr/bin/python3)."""

import argparse
import base64
import itertools
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request

try:
    import websocket
except ImportError:  # Debian's python3-websocket; the tests of other engines run without it
    websocket = None

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "window"))
from xsession import Checks, read_png, wait_until, write_png  # noqa: E402,F401 (shared)

CHROMIUM = shutil.which("chromium") or "/usr/bin/chromium"
ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SERVE_WEB = os.path.join(ROOT, "tools", "serve_web.py")

# The exit code of a test that cannot run here; ctest shows it as skipped.
SKIP = 77


class BrowserError(Exception):
    pass


def parse_args():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True, help="the desktop build (headless_pages)")
    parser.add_argument("--page-dir", default=os.path.join(ROOT, "build", "web"))
    parser.add_argument("--web-build-dir", default=os.path.join(ROOT, "build", "web-cmake"))
    # Which of the page's two builds the test loads: "threads" is served with the cross-origin
    # isolation headers, which the build with threads needs; "single" without them, where the
    # page runs the build without threads.
    parser.add_argument("--build", choices=("threads", "single"), default="threads")
    return parser.parse_args()


def program_name(build, name="trajectory"):
    """The program's script in the page's folder for a build."""
    return f"{name}.js" if build == "threads" else f"{name}-single.js"


def require_built(*paths):
    """Ends the test as skipped, saying how to build, when the page has not been built."""
    missing = [p for p in paths if not os.path.exists(p)]
    if missing:
        print(f"not built: {', '.join(missing)}; build the page's two builds first: "
              "cmake --preset web && cmake --build --preset web && "
              "cmake --preset web-single && cmake --build --preset web-single", flush=True)
        sys.exit(SKIP)


class Served:
    """tools/serve_web.py serving folder on a free port of 127.0.0.1 (or on port), for as long
    as the context lasts; url is its address. isolated=False leaves out the cross-origin
    isolation headers."""

    def __init__(self, folder, isolated=True, port=0):
        arguments = [sys.executable, SERVE_WEB, "--port", str(port), folder]
        if not isolated:
            arguments.append("--no-isolation")
        self.process = subprocess.Popen(arguments, stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline().split()
        if len(line) != 2 or line[0] != "serving":
            self.process.kill()
            raise BrowserError(f"serve_web.py did not start: {line}")
        self.url = line[1]

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait(10)
        self.process.stdout.close()


class Chromium:
    """One headless Chromium with one page. Use as a context manager: the browser and its
    profile are gone afterwards, whatever happened."""

    def __init__(self, extra_arguments=(), window_size=(1024, 768), env=None):
        if websocket is None:
            raise BrowserError("python3-websocket is missing (apt-get install python3-websocket;"
                               " run with /usr/bin/python3)")
        self.profile = tempfile.mkdtemp(prefix="trajectory-chromium-")
        arguments = [
            CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
            "--no-first-run", "--no-default-browser-check", "--disable-background-networking",
            "--disable-component-update", "--disable-sync", "--disable-extensions",
            "--disable-features=Translate,MediaRouter,OptimizationHints",
            "--remote-debugging-port=0", f"--user-data-dir={self.profile}",
            f"--window-size={window_size[0]},{window_size[1]}", *extra_arguments, "about:blank",
        ]
        # The browser's own messages go to a file: a pipe nobody reads would fill and stop it.
        self.log_path = os.path.join(self.profile, "chromium.log")
        self.log = open(self.log_path, "wb")
        self.process = subprocess.Popen(arguments, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=self.log,
                                        start_new_session=True, env=env)
        self.ids = itertools.count(1)
        self.events = []
        self.socket = None
        try:
            self._connect()
        except Exception:
            self.close()
            raise

    def _connect(self):
        port_file = os.path.join(self.profile, "DevToolsActivePort")

        def port():
            if self.process.poll() is not None:
                with open(self.log_path, "rb") as log:
                    raise BrowserError("chromium ended at start: " +
                                       log.read().decode(errors="replace")[-2000:])
            try:
                with open(port_file) as f:
                    lines = f.read().split("\n")
                return int(lines[0]) if len(lines) > 1 and lines[0] else None
            except FileNotFoundError:
                return None

        number = wait_until(port, "chromium's DevTools port", timeout=30)
        # The page the browser opened (about:blank), through the browser's target list.
        targets = json.loads(urllib.request.urlopen(
            f"http://127.0.0.1:{number}/json/list", timeout=30).read())
        page = next(t for t in targets if t.get("type") == "page")
        self.socket = websocket.create_connection(page["webSocketDebuggerUrl"], timeout=60,
                                                  suppress_origin=True)
        self.port = number

    def close(self):
        if self.socket is not None:
            try:
                self.socket.close()
            except Exception:
                pass
        if self.process.poll() is None:
            try:
                os.killpg(self.process.pid, signal.SIGTERM)
                self.process.wait(10)
            except (ProcessLookupError, subprocess.TimeoutExpired):
                try:
                    os.killpg(self.process.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                self.process.wait(10)
        self.log.close()
        shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # ---- the protocol ------------------------------------------------------------------
    def send(self, method, timeout=60, session_id=None, **params):
        """Sends one command and returns its result; events that arrive meanwhile are kept.
        session_id addresses a target attached through this page (a frame of another site,
        which runs in a process of its own) instead of the page itself."""
        number = next(self.ids)
        message = {"id": number, "method": method, "params": params}
        if session_id is not None:
            message["sessionId"] = session_id
        self.socket.send(json.dumps(message))
        deadline = time.monotonic() + timeout
        while True:
            self.socket.settimeout(max(0.1, deadline - time.monotonic()))
            try:
                message = json.loads(self.socket.recv())
            except websocket.WebSocketTimeoutException:
                raise BrowserError(f"{method}: no answer within {timeout} s") from None
            if message.get("id") == number:
                if "error" in message:
                    raise BrowserError(f"{method}: {message['error']}")
                return message.get("result", {})
            if "method" in message:
                self.events.append(message)

    def pump(self, seconds=0.0):
        """Takes in the events that arrive within seconds (none waited for when 0)."""
        deadline = time.monotonic() + seconds
        while True:
            remaining = deadline - time.monotonic()
            self.socket.settimeout(max(0.001, remaining))
            try:
                message = json.loads(self.socket.recv())
            except websocket.WebSocketTimeoutException:
                return
            if "method" in message:
                self.events.append(message)
            if remaining <= 0:
                return

    def evaluate(self, expression, timeout=60, session_id=None, context_id=None):
        """The value of a JavaScript expression in the page (awaited when it is a promise);
        session_id and context_id name another target or execution context (a frame's)."""
        where = {} if context_id is None else {"contextId": context_id}
        result = self.send("Runtime.evaluate", timeout=timeout, session_id=session_id,
                           expression=expression, returnByValue=True, awaitPromise=True, **where)
        if "exceptionDetails" in result:
            raise BrowserError(f"{expression[:80]}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def console_lines(self):
        """Every console message so far, as text."""
        self.pump()
        lines = []
        for event in self.events:
            if event["method"] == "Runtime.consoleAPICalled":
                lines.append(" ".join(str(a.get("value", a.get("description", "")))
                                      for a in event["params"]["args"]))
        return lines

    def open(self, url, before_load=None, timeout=30):
        """Loads url in the page and waits for its load event; before_load is JavaScript that
        runs in it before any of the page's own scripts."""
        self.send("Page.enable")
        self.send("Runtime.enable")
        if before_load:
            self.send("Page.addScriptToEvaluateOnNewDocument", source=before_load)
        already = len(self.events)
        result = self.send("Page.navigate", url=url)
        if "errorText" in result:
            raise BrowserError(f"{url}: {result['errorText']}")
        deadline = time.monotonic() + timeout
        while not any(e["method"] == "Page.loadEventFired" for e in self.events[already:]):
            if time.monotonic() > deadline:
                raise BrowserError(f"{url} did not load within {timeout} s")
            self.pump(0.05)

    # ---- keys ----------------------------------------------------------------------------
    MODIFIERS = {"Alt": 1, "Control": 2, "Meta": 4, "Shift": 8}

    def key(self, code, key, text=None, modifiers=(), key_code=0, up=True, down=True,
            auto_repeat=False):
        """One physical key as the browser's input would deliver it: code names the key, key
        is what the layout made of it, text what it types (None: nothing)."""
        flags = sum(self.MODIFIERS[m] for m in modifiers)
        common = {"code": code, "key": key, "modifiers": flags,
                  "windowsVirtualKeyCode": key_code, "nativeVirtualKeyCode": key_code}
        if down:
            params = dict(common, type="keyDown" if text else "rawKeyDown",
                          autoRepeat=auto_repeat)
            if text:
                params.update(text=text, unmodifiedText=text)
            self.send("Input.dispatchKeyEvent", **params)
        if up:
            self.send("Input.dispatchKeyEvent", type="keyUp", **common)

    # ---- the canvas ------------------------------------------------------------------------
    def canvas_rgb(self, selector="#screen"):
        """(width, height, RGB bytes) of the canvas's pixels."""
        return decode_canvas(self.evaluate(canvas_expression(selector)))


def canvas_expression(selector):
    """JavaScript whose value is [width, height, base64 of the RGBA pixels] of the canvas that
    selector finds: one string carries the pixels through any driver's JSON."""
    return f"""(() => {{
        const canvas = document.querySelector({json.dumps(selector)});
        const data = canvas.getContext('2d').getImageData(0, 0, canvas.width,
                                                           canvas.height).data;
        let text = '';
        for (let i = 0; i < data.length; i += 32768)
            text += String.fromCharCode.apply(null, data.subarray(i, i + 32768));
        return [canvas.width, canvas.height, btoa(text)];
    }})()"""


def decode_canvas(value):
    """(width, height, RGB bytes) from the value of canvas_expression."""
    width, height, encoded = value
    rgba = base64.b64decode(encoded)
    rgb = bytearray(width * height * 3)
    rgb[0::3] = rgba[0::4]
    rgb[1::3] = rgba[1::4]
    rgb[2::3] = rgba[2::4]
    return width, height, bytes(rgb)
