"""The three real browser engines behind one interface, so that a browser test is written
once and runs in each: Chromium through its DevTools protocol, Firefox through Marionette (its
own remote protocol: JSON over TCP) and WebKit's MiniBrowser through WebKitWebDriver (W3C
WebDriver over HTTP). Firefox and WebKit speak the same WebDriver commands, so one class holds
them and each adds only its transport.

    with harness.browser.start("firefox") as engine:
        engine.open(url)                      # returns after the load event
        engine.evaluate("1 + 1")              # a JSON value; promises are awaited
        engine.key("Enter", "Enter", "\\r")    # one physical key, pressed and released
        width, height, rgb = engine.canvas_rgb("#screen")
        engine.enter_frame("iframe")          # evaluate and key act inside the frame
        engine.leave_frame()
        engine.screenshot("shot.png")

What only some engines can do is a capability (CAPABILITIES): engine.offers(name) says whether
it can, engine.lacks(name) why not, and asking an engine for one it lacks raises Unsupported
with that reason, so that a test written for all three can skip or say what it could not check:

    devtools            the DevTools protocol itself (engine.devtools: commands, events, keys
                        with the key code of one's choice, console messages)
    before_load         open(url, before_load=script): a script run before the page's own
    device_metrics      emulate_device: a viewport of a device's size, pixel ratio and touch
    touch               touch: fingers put down and lifted on the page
    network_conditions  set_network_conditions: offline, or a slow network
    cpu_throttling      throttle_cpu: a processor that many times slower
    accessibility_tree  accessibility_tree, accessible_nodes: the page as assistive
                        technology reads it
    console_errors      console_errors: the page's uncaught exceptions and unhandled rejections

Chromium offers them all. Firefox's Marionette and WebDriver (Firefox, WebKit) offer none: their
classic commands reach neither the network, the processor, the accessibility tree nor the
page's uncaught errors (their reasons say so).

start raises EngineMissing, whose reason says what to install, where an engine cannot run.
Each engine has a fresh profile in a temporary folder, writes its own messages to a log file
there, and is killed with every process it started when closed, whatever happened.

Also here: the page's folder served as a school's server would (Served) and the browser tests'
command line (parse_args).

Needs Debian's chromium and python3-websocket, firefox-esr, webkit2gtk-driver and xvfb
(MiniBrowser has no headless mode, so it gets a private X server); run with /usr/bin/python3."""

import argparse
import base64
import contextlib
import glob
import itertools
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request
import uuid

try:
    import websocket
except ImportError:  # Debian's python3-websocket; the tests of other engines run without it
    websocket = None

from harness.checks import SKIP, wait_until
from harness.processes import processes_marked
from harness.xsession import SessionUnavailable, XSession

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SERVE_WEB = os.path.join(ROOT, "tools", "serve_web.py")

ENGINES = ("chromium", "firefox", "webkit")

CHROMIUM = shutil.which("chromium") or "/usr/bin/chromium"
FIREFOX = shutil.which("firefox-esr") or shutil.which("firefox")
WEBKIT_DRIVER = shutil.which("WebKitWebDriver")
# MiniBrowser is no command on PATH: it lives in the library's own folder.
MINIBROWSER = next(iter(sorted(glob.glob("/usr/lib/*/webkit2gtk-4.1/MiniBrowser") +
                               glob.glob("/usr/lib/*/webkit2gtk-4.0/MiniBrowser"))), None)

# What only some engines can do; see the module's description.
CAPABILITIES = ("devtools", "before_load", "device_metrics", "touch", "network_conditions",
                "cpu_throttling", "accessibility_tree", "console_errors")

# Marks the environment of everything an engine starts, so that close can find and end a
# process that left the engine's process group (and so would escape the group's kill).
MARK_VARIABLE = "ENGINE_TEST_RUN"


class BrowserError(Exception):
    pass


class EngineMissing(Exception):
    """The engine cannot run here; reason says why and what to install."""

    def __init__(self, name, reason):
        super().__init__(f"{name}: {reason}")
        self.name = name
        self.reason = reason


class Unsupported(BrowserError):
    """The engine lacks a capability; reason says why."""

    def __init__(self, engine, capability, reason):
        super().__init__(f"{engine} cannot give {capability}: {reason}")
        self.engine = engine
        self.capability = capability
        self.reason = reason


# ---- the page and the tests' command line ----------------------------------------------------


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


# ---- Chromium's DevTools protocol -----------------------------------------------------------
class DevTools:
    """One headless Chromium with one page, driven through its DevTools protocol: commands and
    their answers, the page's events, typed keys, and the canvas's pixels. Use as a context
    manager: the browser and its profile are gone afterwards, whatever happened. The Chromium
    engine holds one (engine.devtools) for what only Chromium can do."""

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


# ---- the engines ------------------------------------------------------------------------------
def missing(name):
    """Why engine name cannot run here (a missing program or package), or None."""
    if name == "chromium":
        if not os.path.exists(CHROMIUM):
            return "not installed (apt-get install chromium)"
        if websocket is None:
            return "python3-websocket missing (apt-get install python3-websocket)"
    elif name == "firefox":
        if not FIREFOX:
            return "not installed (apt-get install firefox-esr)"
    elif name == "webkit":
        if not WEBKIT_DRIVER:
            return "not installed (apt-get install webkit2gtk-driver)"
        if not MINIBROWSER:
            return "MiniBrowser missing (apt-get install libwebkit2gtk-4.1-0)"
        if not shutil.which("Xvfb"):
            return "Xvfb missing, which MiniBrowser needs (apt-get install xvfb)"
    else:
        raise ValueError(f"unknown engine {name!r}; known: {', '.join(ENGINES)}")
    return None


def start(name, **options):
    """The engine name, started and ready for open; use it as a context manager. Raises
    EngineMissing when it is not installed or does not start. options: window_size, and env,
    variables added to the engine's environment (JSC_useSharedArrayBuffer=1, say, gives
    WebKit the SharedArrayBuffer it otherwise leaves out even on an isolated page)."""
    reason = missing(name)
    if reason:
        raise EngineMissing(name, reason)
    kind = {"chromium": Chromium, "firefox": Firefox, "webkit": WebKit}[name]
    return kind(**options)


class Engine:
    """What every engine offers. file_urls: whether open can load file:// pages. lacking: the
    capabilities (CAPABILITIES) the engine lacks, each with the reason."""

    name = None
    file_urls = False
    lacking = {}

    def offers(self, capability):
        """Whether the engine can do what capability names."""
        return self.lacks(capability) is None

    def lacks(self, capability):
        """Why the engine cannot do what capability names, or None when it can."""
        if capability not in CAPABILITIES:
            raise ValueError(f"unknown capability {capability!r}; known: "
                             f"{', '.join(CAPABILITIES)}")
        return self.lacking.get(capability)

    def require(self, capability):
        """Raises Unsupported, with the reason, when the engine lacks capability."""
        reason = self.lacks(capability)
        if reason is not None:
            raise Unsupported(self.name, capability, reason)

    # What only some engines offer: an engine that lacks one raises Unsupported here, one
    # that offers it overrides the method.
    @property
    def devtools(self):
        """The DevTools connection (DevTools), for the protocol's own commands and events."""
        self.require("devtools")

    def emulate_device(self, width, height, scale=1, mobile=False, touch=False,
                       touch_points=5):
        """A viewport of width x height CSS pixels at scale device pixels each, laid out as a
        phone's (mobile) or a desktop's, with a touch screen of touch_points fingers or none;
        for the pages opened afterwards."""
        self.require("device_metrics")

    def touch(self, kind, points):
        """Fingers on the page: kind is "touchStart", "touchMove", "touchEnd" or
        "touchCancel"; points the fingers still down, each {"x", "y", "id"} in CSS pixels."""
        self.require("touch")

    def set_network_conditions(self, offline=False, latency=0, download=-1, upload=-1):
        """The page's network from now on: offline, or latency ms slower and at most download
        and upload bytes a second (-1: no limit)."""
        self.require("network_conditions")

    def throttle_cpu(self, rate):
        """Runs the page's processor rate times slower (1: at full speed again)."""
        self.require("cpu_throttling")

    def accessibility_tree(self):
        """The page's accessibility tree as a list of nodes, each a dict with its role, name
        and whether it is ignored, as assistive technology reads the page."""
        self.require("accessibility_tree")

    def accessible_nodes(self, name, role=None):
        """The nodes of the accessibility tree named name (with role, if given)."""
        self.require("accessibility_tree")

    def console_errors(self):
        """The page's uncaught exceptions and unhandled rejections since the engine started,
        as text."""
        self.require("console_errors")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def canvas_rgb(self, selector="#screen"):
        """(width, height, RGB bytes) of the pixels of the canvas selector finds."""
        return decode_canvas(self.evaluate(canvas_expression(selector)))

    def screenshot(self, path):
        """Writes a PNG picture of the viewport to path, for a person to look at. It is taken
        once two animation frames have passed, so that what the page has just drawn is in it
        (WebKit was seen to leave a frame of another site blank before its first paint)."""
        self.evaluate("new Promise((done) => requestAnimationFrame(() => "
                      "requestAnimationFrame(done)))")
        with open(path, "wb") as f:
            f.write(self._screenshot_png())


class Processes:
    """A program started in a process group and a profile folder of its own, its messages
    going to a log file there (a pipe nobody reads would fill and stop it). stop ends the
    group and whatever else carries the group's mark."""

    def __init__(self, name, arguments, env, profile):
        self.name = name
        self.mark = uuid.uuid4().hex
        self.log_path = os.path.join(profile, f"{name}.log")
        self.log = open(self.log_path, "wb")
        self.process = subprocess.Popen(arguments, stdin=subprocess.DEVNULL, stdout=self.log,
                                        stderr=subprocess.STDOUT, start_new_session=True,
                                        env=dict(env, **{MARK_VARIABLE: self.mark}))

    def check_running(self):
        """Raises, with the end of the log, when the program has already ended."""
        if self.process.poll() is not None:
            raise BrowserError(f"{self.name} ended with code {self.process.returncode}: "
                               f"{self.log_tail()}")

    def log_tail(self, size=2000):
        try:
            with open(self.log_path, "rb") as log:
                return log.read().decode(errors="replace")[-size:].strip() or "no messages"
        except OSError:
            return "no log"

    def stop(self):
        # Asked first, so that the program can end its helpers; then the whole group is
        # killed, whatever is left of it once the leader has gone.
        try:
            os.killpg(self.process.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            self.process.wait(5)
        except subprocess.TimeoutExpired:
            pass
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.process.wait()
        # Helpers that made a session of their own are not in the group; their mark shows
        # them. They are killed until none is left (one may be starting another meanwhile).
        for _ in range(20):
            stray = processes_marked(MARK_VARIABLE, self.mark)
            if not stray:
                break
            for pid in stray:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            time.sleep(0.05)
        self.log.close()


def free_port():
    """A TCP port of 127.0.0.1 that nothing listens on just now."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def private_home(profile):
    """An environment whose home and caches are inside profile: nothing of the machine's
    user is read or written, and no display of the machine is used."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS",
                        "XDG_RUNTIME_DIR")}
    home = os.path.join(profile, "home")
    os.makedirs(home, exist_ok=True)
    env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_CACHE_HOME=os.path.join(home, ".cache"),
               XDG_DATA_HOME=os.path.join(home, ".local", "share"))
    return env


# The key codes (keyCode) of a US keyboard's keys, by code, for the keys not named by letter,
# digit or F-number.
KEY_CODES = {
    "Backspace": 8, "Tab": 9, "Enter": 13, "NumpadEnter": 13, "ShiftLeft": 16, "ShiftRight": 16,
    "ControlLeft": 17, "ControlRight": 17, "AltLeft": 18, "AltRight": 18, "Pause": 19,
    "Escape": 27, "Space": 32, "PageUp": 33, "PageDown": 34, "End": 35, "Home": 36,
    "ArrowLeft": 37, "ArrowUp": 38, "ArrowRight": 39, "ArrowDown": 40, "Insert": 45,
    "Delete": 46, "MetaLeft": 91, "MetaRight": 92, "NumpadMultiply": 106, "NumpadAdd": 107,
    "NumpadSubtract": 109, "NumpadDecimal": 110, "NumpadDivide": 111, "Semicolon": 186,
    "Equal": 187, "Comma": 188, "Minus": 189, "Period": 190, "Slash": 191, "Backquote": 192,
    "BracketLeft": 219, "Backslash": 220, "BracketRight": 221, "Quote": 222,
}


def windows_key_code(code):
    """The keyCode a page sees for the key code names (0 for one not known here)."""
    if code.startswith("Key") and len(code) == 4:
        return ord(code[3])
    if code.startswith("Digit") and len(code) == 6:
        return ord(code[5])
    if code.startswith("Numpad") and code[6:].isdigit():
        return 96 + int(code[6:])
    if code.startswith("F") and code[1:].isdigit():
        return 111 + int(code[1:])
    return KEY_CODES.get(code, 0)


# ---- Chromium ------------------------------------------------------------------------------
class Chromium(Engine):
    """Headless Chromium through its DevTools protocol (DevTools, offered as .devtools for
    commands of its own), with every capability. A frame of another site runs in a process of
    its own, reached through a session attached to the page; a frame of the same site through
    its execution context."""

    name = "chromium"
    file_urls = True

    def __init__(self, window_size=(1024, 768), extra_arguments=(), env=None):
        self.profile = tempfile.mkdtemp(prefix="engine-chromium-")
        self.mark = uuid.uuid4().hex
        # Chromium keeps a profile of its own; this one holds only the home its crash
        # handler would otherwise write to.
        env = {**private_home(self.profile), **(env or {}), MARK_VARIABLE: self.mark}
        try:
            self._devtools = DevTools(extra_arguments=extra_arguments, window_size=window_size,
                                      env=env)
        except Exception as error:
            self._end_marked()
            shutil.rmtree(self.profile, ignore_errors=True)
            raise EngineMissing(self.name, f"did not start: {error}") from None
        # Where evaluate acts: [] is the page itself, else (session, context) of frames.
        self.frames = []
        self.attaching = False
        try:
            # From the start, so that console_errors misses nothing the page throws.
            self._devtools.send("Runtime.enable")
        except Exception:
            self.close()
            raise

    @property
    def devtools(self):
        return self._devtools

    def _attach_frames(self):
        """Has the page's frames of other sites attached as sessions of their own, once a test
        enters a frame: the frames already there are attached at once, later ones as they come.
        Tests that enter no frame leave the page's workers alone."""
        if not self.attaching:
            self._devtools.send("Target.setAutoAttach", autoAttach=True,
                                waitForDebuggerOnStart=False, flatten=True)
            self.attaching = True

    def _end_marked(self):
        for pid in processes_marked(MARK_VARIABLE, self.mark):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

    def close(self):
        try:
            self._devtools.close()
        finally:
            self._end_marked()
            shutil.rmtree(self.profile, ignore_errors=True)

    def open(self, url, timeout=30, before_load=None):
        """Loads url and waits for its load event; before_load is JavaScript that runs in the
        page before any of its own scripts."""
        self.frames = []
        self._devtools.open(url, before_load=before_load, timeout=timeout)

    def _where(self):
        return self.frames[-1] if self.frames else (None, None)

    def evaluate(self, expression, timeout=60):
        session, context = self._where()
        return self._devtools.evaluate(expression, timeout=timeout, session_id=session,
                                     context_id=context)

    # The key each modifier is held with, as WebDriver's drivers press it.
    MODIFIER_KEYS = {"Alt": ("AltLeft", "Alt"), "Control": ("ControlLeft", "Control"),
                     "Shift": ("ShiftLeft", "Shift"), "Meta": ("MetaLeft", "Meta")}

    def key(self, code, key, text=None, modifiers=()):
        """One key pressed and released, with the key code a real keyboard's key has (the
        DevTools protocol would otherwise give the page 0 as keyCode). Modifiers are pressed
        before it and released after it as keys of their own, as the other engines' drivers
        and a real keyboard do: a page that follows the keys held sees them."""
        held = []
        for modifier in modifiers:
            held.append(modifier)
            modifier_code, modifier_key = self.MODIFIER_KEYS[modifier]
            self._devtools.key(modifier_code, modifier_key, modifiers=held, up=False,
                             key_code=windows_key_code(modifier_code))
        self._devtools.key(code, key, text=text, modifiers=modifiers,
                         key_code=windows_key_code(code))
        for modifier in reversed(modifiers):
            held.remove(modifier)
            modifier_code, modifier_key = self.MODIFIER_KEYS[modifier]
            self._devtools.key(modifier_code, modifier_key, modifiers=held, down=False,
                             key_code=windows_key_code(modifier_code))

    def enter_frame(self, selector, timeout=10):
        self._attach_frames()
        session, context = self._where()
        where = {} if context is None else {"contextId": context}
        found = self._devtools.send("Runtime.evaluate", session_id=session,
                                  expression=f"document.querySelector({json.dumps(selector)})",
                                  **where)["result"]
        if "objectId" not in found:
            raise BrowserError(f"no frame {selector!r}")
        node = self._devtools.send("DOM.describeNode", session_id=session,
                                 objectId=found["objectId"])["node"]
        if "frameId" not in node:
            raise BrowserError(f"{selector!r} is no frame")
        frame = node["frameId"]
        self._focus_frame(selector)
        self.frames.append(wait_until(lambda: self._frame_place(frame, session),
                                      f"frame {selector!r} to be reachable", timeout=timeout))

    def _frame_place(self, frame, session):
        """(session, context) where frame's document is, or None while it is not known."""
        self._devtools.pump()
        attached = {}
        contexts = {}
        for event in self._devtools.events:
            method, params = event["method"], event.get("params", {})
            if method == "Target.attachedToTarget":
                attached[params["targetInfo"]["targetId"]] = params["sessionId"]
            elif method == "Target.detachedFromTarget":
                attached = {t: s for t, s in attached.items() if s != params.get("sessionId")}
            elif method == "Runtime.executionContextCreated" and \
                    event.get("sessionId") == session:
                data = params["context"].get("auxData", {})
                if data.get("frameId") == frame and data.get("isDefault"):
                    contexts[params["context"]["id"]] = True
            elif method == "Runtime.executionContextDestroyed" and \
                    event.get("sessionId") == session:
                contexts.pop(params.get("executionContextId"), None)
            elif method == "Runtime.executionContextsCleared" and \
                    event.get("sessionId") == session:
                contexts.clear()
        if frame in attached:
            return (attached[frame], None)
        if contexts:
            return (session, max(contexts))
        return None

    def _focus_frame(self, selector):
        """Gives the frame the keyboard focus, as a click into it would."""
        self.evaluate(f"document.querySelector({json.dumps(selector)}).focus()")

    def leave_frame(self):
        if self.frames:
            self.frames.pop()

    def _screenshot_png(self):
        shot = self._devtools.send("Page.captureScreenshot", format="png")
        return base64.b64decode(shot["data"])

    # ---- capabilities ----------------------------------------------------------------------
    def emulate_device(self, width, height, scale=1, mobile=False, touch=False,
                       touch_points=5):
        self._devtools.send("Emulation.setDeviceMetricsOverride", width=width, height=height,
                            deviceScaleFactor=scale, mobile=mobile)
        self._devtools.send("Emulation.setTouchEmulationEnabled", enabled=touch,
                            maxTouchPoints=touch_points if touch else 1)

    def touch(self, kind, points):
        self._devtools.send("Input.dispatchTouchEvent", type=kind, touchPoints=points)

    def set_network_conditions(self, offline=False, latency=0, download=-1, upload=-1,
                               session_id=None):
        """As Engine's; session_id applies them to an attached target (a service worker, whose
        fetches the page's conditions do not cover) instead of the page."""
        self._devtools.send("Network.enable", session_id=session_id)
        self._devtools.send("Network.emulateNetworkConditions", session_id=session_id,
                            offline=offline, latency=latency, downloadThroughput=download,
                            uploadThroughput=upload)

    def throttle_cpu(self, rate):
        self._devtools.send("Emulation.setCPUThrottlingRate", rate=rate)

    def accessibility_tree(self):
        nodes = self._devtools.send("Accessibility.getFullAXTree")["nodes"]
        return [{"role": node.get("role", {}).get("value"),
                 "name": node.get("name", {}).get("value"),
                 "ignored": node.get("ignored", False)} for node in nodes]

    def accessible_nodes(self, name, role=None):
        document = self._devtools.send("DOM.getDocument", depth=0)["root"]["nodeId"]
        query = {"accessibleName": name} if role is None else {"accessibleName": name,
                                                               "role": role}
        return self._devtools.send("Accessibility.queryAXTree", nodeId=document,
                                   **query)["nodes"]

    def console_errors(self):
        # An unhandled rejection is reported as an exception too ("Uncaught (in promise)").
        self._devtools.pump()
        errors = []
        for event in self._devtools.events:
            if event["method"] == "Runtime.exceptionThrown" and "sessionId" not in event:
                details = event["params"]["exceptionDetails"]
                thrown = details.get("exception", {}).get("description")
                errors.append(thrown or details.get("text", "an exception"))
        return errors


# ---- WebDriver: Firefox and WebKit -----------------------------------------------------------
# Commands by name: the HTTP method and path of W3C WebDriver, and Marionette's name.
COMMANDS = {
    "navigate": ("POST", "url", "WebDriver:Navigate"),
    "execute_async": ("POST", "execute/async", "WebDriver:ExecuteAsyncScript"),
    "timeouts": ("POST", "timeouts", "WebDriver:SetTimeouts"),
    "actions": ("POST", "actions", "WebDriver:PerformActions"),
    "release_actions": ("DELETE", "actions", "WebDriver:ReleaseActions"),
    "find_element": ("POST", "element", "WebDriver:FindElement"),
    "switch_to_frame": ("POST", "frame", "WebDriver:SwitchToFrame"),
    "switch_to_parent_frame": ("POST", "frame/parent", "WebDriver:SwitchToParentFrame"),
    "screenshot": ("GET", "screenshot", "WebDriver:TakeScreenshot"),
    "window_rect": ("POST", "window/rect", "WebDriver:SetWindowRect"),
}

# WebDriver's keys name a key by the character it types or one of its own code points, and
# the browser derives the key's code from that. These are the named keys, by (code, key).
WEBDRIVER_NAMED_KEYS = {
    ("Backspace", "Backspace"): "\ue003", ("Tab", "Tab"): "\ue004",
    ("Enter", "Enter"): "\ue006", ("NumpadEnter", "Enter"): "\ue007",
    ("ShiftLeft", "Shift"): "\ue008", ("ControlLeft", "Control"): "\ue009",
    ("AltLeft", "Alt"): "\ue00a", ("Pause", "Pause"): "\ue00b", ("Escape", "Escape"): "\ue00c",
    ("PageUp", "PageUp"): "\ue00e", ("PageDown", "PageDown"): "\ue00f",
    ("End", "End"): "\ue010", ("Home", "Home"): "\ue011",
    ("ArrowLeft", "ArrowLeft"): "\ue012", ("ArrowUp", "ArrowUp"): "\ue013",
    ("ArrowRight", "ArrowRight"): "\ue014", ("ArrowDown", "ArrowDown"): "\ue015",
    ("Insert", "Insert"): "\ue016", ("Delete", "Delete"): "\ue017",
    ("NumpadMultiply", "*"): "\ue024", ("NumpadAdd", "+"): "\ue025",
    ("NumpadSubtract", "-"): "\ue027", ("NumpadDecimal", "."): "\ue028",
    ("NumpadDivide", "/"): "\ue029", ("MetaLeft", "Meta"): "\ue03d",
    ("ShiftRight", "Shift"): "\ue050", ("ControlRight", "Control"): "\ue051",
    ("AltRight", "Alt"): "\ue052", ("MetaRight", "Meta"): "\ue053",
    **{(f"Numpad{n}", str(n)): chr(0xE01A + n) for n in range(10)},
    **{(f"F{n}", f"F{n}"): chr(0xE030 + n) for n in range(1, 13)},
}
WEBDRIVER_MODIFIERS = {"Shift": "\ue008", "Control": "\ue009", "Alt": "\ue00a", "Meta": "\ue03d"}

# The code a typed character gets from WebDriver: that of a US keyboard's key for it.
US_KEYS = {" ": "Space", "`": "Backquote", "~": "Backquote", "-": "Minus", "_": "Minus",
           "=": "Equal", "+": "Equal", "[": "BracketLeft", "{": "BracketLeft",
           "]": "BracketRight", "}": "BracketRight", "\\": "Backslash", "|": "Backslash",
           ";": "Semicolon", ":": "Semicolon", "'": "Quote", '"': "Quote", ",": "Comma",
           "<": "Comma", ".": "Period", ">": "Period", "/": "Slash", "?": "Slash",
           **{c: f"Digit{n}" for n, c in enumerate(")!@#$%^&*(")},
           **{str(n): f"Digit{n}" for n in range(10)},
           **{c: f"Key{c.upper()}" for c in "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"}}


def webdriver_key(code, key):
    """The WebDriver key value that makes the browser report code and key, or an error where
    WebDriver has none (it cannot press a key of one code that the page reads as another's)."""
    value = WEBDRIVER_NAMED_KEYS.get((code, key))
    if value is not None:
        return value
    if US_KEYS.get(key) == code:
        return key
    raise BrowserError(f"WebDriver cannot press code {code!r} with key {key!r}: it derives the "
                       "code from the key")


# Runs an expression as WebDriver's asynchronous script: a promise it gives is awaited, and a
# failure comes back as a value rather than as the driver's error, with the page's message.
ASYNC_EVALUATION = """const done = arguments[arguments.length - 1];
Promise.resolve().then(() => (%s
)).then((value) => done({value: value === undefined ? null : value}),
        (error) => done({error: String(error) +
                                (error && error.stack ? "\\n" + error.stack : "")}));
"""


class WebDriverEngine(Engine):
    """The commands Firefox and WebKit share; command() is the transport of each."""

    script_timeout = 60
    # Classic WebDriver drives a page as a user would and reads it back through scripts: it
    # has no command for any of these (WebDriver BiDi, which both engines' newer releases
    # begin to speak, would give some).
    lacking = {
        "devtools": "it speaks WebDriver, not Chromium's DevTools protocol",
        "before_load": "WebDriver runs scripts only in a page that has loaded",
        "device_metrics": "WebDriver sets the window's size, not a device's pixel ratio, "
                          "layout or touch screen",
        "touch": "not driven here: WebDriver's touch pointers are not wired into this "
                 "interface, and a window without a touch screen may not pass them on",
        "network_conditions": "WebDriver cannot slow or cut the page's network",
        "cpu_throttling": "WebDriver cannot slow the page's processor",
        "accessibility_tree": "WebDriver reads an element's computed role and label, not the "
                              "accessibility tree",
        "console_errors": "WebDriver reports no uncaught exception or unhandled rejection of "
                          "the page (its log command is no standard one)",
    }

    def command(self, name, params=None):
        raise NotImplementedError

    def open(self, url, timeout=30, before_load=None):
        if before_load is not None:
            self.require("before_load")
        # Navigation returns once the document is complete, which is set in the same task
        # as the load event is fired, and it leaves any frame for the page itself.
        self._set_timeouts(pageLoad=int(timeout * 1000))
        self.command("navigate", {"url": url})
        self.frame_depth = 0

    def _set_timeouts(self, **timeouts):
        if timeouts != getattr(self, "timeouts", None):
            self.command("timeouts", timeouts)
            self.timeouts = timeouts

    def evaluate(self, expression, timeout=60):
        if timeout != self.script_timeout:
            self.command("timeouts", {"script": int(timeout * 1000)})
            self.script_timeout = timeout
        result = self.command("execute_async",
                              {"script": ASYNC_EVALUATION % expression, "args": []})
        if result is None:
            raise BrowserError(f"{expression[:80]}: no result")
        if "error" in result:
            raise BrowserError(f"{expression[:80]}: {result['error']}")
        return result.get("value")

    # Keys this engine's driver presses as another key (by (code, key)), and modifiers it
    # cannot hold.
    unreachable_keys = frozenset()
    unreachable_modifiers = frozenset()

    def key(self, code, key, text=None, modifiers=()):
        """One key pressed and released (with modifiers held around it). text is what the key
        types; WebDriver derives it, like the code, from the key, so it is not sent."""
        if (code, key) in self.unreachable_keys or \
                self.unreachable_modifiers.intersection(modifiers):
            raise BrowserError(f"{self.name}'s driver cannot press {code!r} ({key!r}) "
                               f"with modifiers {list(modifiers)}")
        value = webdriver_key(code, key)
        held = [WEBDRIVER_MODIFIERS[m] for m in modifiers]
        actions = ([{"type": "keyDown", "value": m} for m in held] +
                   [{"type": "keyDown", "value": value}, {"type": "keyUp", "value": value}] +
                   [{"type": "keyUp", "value": m} for m in reversed(held)])
        self.command("actions", {"actions": [{"type": "key", "id": "keyboard",
                                              "actions": actions}]})

    def enter_frame(self, selector):
        element = self.command("find_element", {"using": "css selector", "value": selector})
        self.evaluate(f"document.querySelector({json.dumps(selector)}).focus()")
        self.command("switch_to_frame", {"id": element})
        self.frame_depth += 1

    def leave_frame(self):
        if self.frame_depth:
            self.command("switch_to_parent_frame", {})
            self.frame_depth -= 1

    def _screenshot_png(self):
        return base64.b64decode(self.command("screenshot"))

    @contextlib.contextmanager
    def _starting(self):
        """Around an engine's start: whatever fails closes what was started. A browser or
        driver that does not come up makes the engine missing here; anything else (an
        interruption) goes on as it came."""
        try:
            yield
        except (BrowserError, OSError, AssertionError) as error:
            self.close()
            raise EngineMissing(self.name, f"did not start: {error}") from None
        except BaseException:
            self.close()
            raise

    def _new_session(self, capabilities, window_size):
        self.frame_depth = 0
        self.timeouts = None
        self.session = self._create_session(capabilities)
        self.command("timeouts", {"script": self.script_timeout * 1000})
        self.command("window_rect", {"x": 0, "y": 0, "width": window_size[0],
                                     "height": window_size[1]})


class Firefox(WebDriverEngine):
    """Headless Firefox ESR through Marionette: a TCP socket on which every message is its
    length in decimals, a colon and a JSON array; commands are [0, id, name, parameters],
    answers [1, id, error, result]. The port is the one Firefox picks and writes into its
    profile."""

    name = "firefox"
    file_urls = True

    # The profile's preferences: Marionette on a port of Firefox's choosing, and none of
    # the first-run pages and background traffic of a new profile.
    PREFERENCES = {
        "marionette.port": 0,
        "browser.shell.checkDefaultBrowser": False,
        "browser.startup.homepage_override.mstone": "ignore",
        "datareporting.policy.dataSubmissionEnabled": False,
        "toolkit.telemetry.reportingpolicy.firstRun": False,
        "app.update.disabledForTesting": True,
        "browser.aboutwelcome.enabled": False,
    }

    def __init__(self, window_size=(1024, 768), env=None):
        self.profile = tempfile.mkdtemp(prefix="engine-firefox-")
        extra_env = env or {}
        self.socket = None
        self.processes = None
        with open(os.path.join(self.profile, "user.js"), "w") as f:
            for name, value in self.PREFERENCES.items():
                f.write(f"user_pref({json.dumps(name)}, {json.dumps(value)});\n")
        env = {**private_home(self.profile), "MOZ_CRASHREPORTER_DISABLE": "1", **extra_env}
        with self._starting():
            self.processes = Processes("firefox", [
                FIREFOX, "--marionette", "--headless", "--no-remote", "--profile", self.profile,
                "about:blank"], env, self.profile)
            self._connect()
            self._new_session({"pageLoadStrategy": "normal"}, window_size)

    def _connect(self, timeout=60):
        port_file = os.path.join(self.profile, "MarionetteActivePort")

        def port():
            self.processes.check_running()
            try:
                with open(port_file) as f:
                    text = f.read().strip()
                return int(text) if text else None
            except FileNotFoundError:
                return None

        number = wait_until(port, "Marionette's port", timeout=timeout, step=0.05)
        self.socket = socket.create_connection(("127.0.0.1", number), timeout=timeout)
        self.buffer = b""
        self.ids = itertools.count(1)
        hello = self._receive()
        if hello.get("marionetteProtocol") != 3:
            raise BrowserError(f"Marionette speaks another protocol: {hello}")

    def _receive(self):
        while True:
            length, colon, rest = self.buffer.partition(b":")
            if colon and len(rest) >= int(length):
                self.buffer = rest[int(length):]
                return json.loads(rest[:int(length)])
            self._read_more()

    def _read_more(self):
        try:
            chunk = self.socket.recv(1 << 20)
        except socket.timeout:
            raise BrowserError("Marionette: no answer in time") from None
        if not chunk:
            raise BrowserError(f"Marionette closed the connection: {self.processes.log_tail()}")
        self.buffer += chunk

    def _send(self, name, params):
        number = next(self.ids)
        data = json.dumps([0, number, name, params]).encode()
        self.socket.sendall(str(len(data)).encode() + b":" + data)
        while True:
            message = self._receive()
            if message[0] == 1 and message[1] == number:
                break
        if message[2]:
            error = message[2]
            raise BrowserError(f"{name}: {error.get('error')}: {error.get('message')}")
        return message[3]

    def _create_session(self, capabilities):
        return self._send("WebDriver:NewSession", capabilities)["sessionId"]

    def command(self, name, params=None):
        # Marionette waits as long as the session's time-outs allow; the socket a little
        # longer, so that a page that never loads is reported by Firefox, not by a hang.
        self.socket.settimeout(max(self.script_timeout, 300 + 30))
        result = self._send(COMMANDS[name][2], params or {})
        return result.get("value") if isinstance(result, dict) else result

    def close(self):
        if self.socket is not None:
            try:
                self.socket.close()
            except OSError:
                pass
            self.socket = None
        if self.processes is not None:
            self.processes.stop()
            self.processes = None
        shutil.rmtree(self.profile, ignore_errors=True)


class WebKit(WebDriverEngine):
    """WebKit's MiniBrowser in automation mode, through WebKitWebDriver on a free port of
    127.0.0.1. MiniBrowser has no headless mode: it gets an X server of its own (Xvfb), where
    its window is mapped and painted although nobody sees it."""

    name = "webkit"
    file_urls = True
    # WebKitGTK's automation types the numeric pad's Enter as the main Enter (code "Enter")
    # and Meta as Alt (code "AltLeft", key "Alt" going down).
    unreachable_keys = frozenset({("NumpadEnter", "Enter"), ("MetaLeft", "Meta"),
                                  ("MetaRight", "Meta")})
    unreachable_modifiers = frozenset({"Meta"})

    def __init__(self, window_size=(1024, 768), env=None):
        self.profile = tempfile.mkdtemp(prefix="engine-webkit-")
        extra_env = env or {}
        self.display = self.processes = self.session = None
        with self._starting():
            try:
                self.display = XSession(width=window_size[0] + 256,
                                        height=window_size[1] + 256, window_manager=False)
            except (SessionUnavailable, RuntimeError) as error:
                raise BrowserError(f"no X server for MiniBrowser: {error}") from None
            env = {**private_home(self.profile), "DISPLAY": self.display.display,
                   "GDK_BACKEND": "x11", "NO_AT_BRIDGE": "1", **extra_env}
            self._start_driver(env)
            self._new_session({"capabilities": {"alwaysMatch": {
                "webkitgtk:browserOptions": {"binary": MINIBROWSER,
                                             "args": ["--automation"]}}}}, window_size)

    def _start_driver(self, env, attempts=3):
        """WebKitWebDriver on a port free a moment ago; another one if that was taken
        meanwhile (the driver then ends at once)."""
        for attempt in range(attempts):
            self.port = free_port()
            self.processes = Processes("webkitwebdriver", [
                WEBKIT_DRIVER, f"--port={self.port}", "--host=local"], env, self.profile)

            def ready():
                self.processes.check_running()
                try:
                    return self._http("GET", "/status", timeout=5)["ready"]
                except (OSError, BrowserError):
                    return None

            try:
                wait_until(ready, "WebKitWebDriver's status", timeout=30, step=0.05)
                return
            except BrowserError:
                self.processes.stop()
                self.processes = None
                if attempt == attempts - 1:
                    raise

    def _http(self, method, path, body=None, timeout=330):
        data = json.dumps(body).encode() if body is not None else None
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", data=data,
                                         method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=timeout) as answer:
                return json.loads(answer.read())["value"]
        except urllib.error.HTTPError as failure:
            try:
                error = json.loads(failure.read())["value"]
            except (ValueError, KeyError):
                raise BrowserError(f"{method} {path}: HTTP {failure.code}") from None
            raise BrowserError(f"{method} {path}: {error.get('error')}: "
                               f"{error.get('message')}") from None

    def _create_session(self, capabilities, timeout=30):
        # The driver waits for MiniBrowser without end when MiniBrowser could not start (no
        # display, say): a started one connects within a second or two.
        try:
            return self._http("POST", "/session", capabilities, timeout=timeout)["sessionId"]
        except OSError as error:
            raise BrowserError(f"no session within {timeout} s ({error}): "
                               f"{self.processes.log_tail()}") from None

    def command(self, name, params=None):
        method, path, _ = COMMANDS[name]
        return self._http(method, f"/session/{self.session}/{path}",
                          params if method == "POST" else None)

    def close(self):
        if self.session is not None and self.processes is not None:
            # Ending the session closes MiniBrowser; the kill below stays the guarantee.
            try:
                self._http("DELETE", f"/session/{self.session}", timeout=5)
            except (OSError, BrowserError):
                pass
        self.session = None
        if self.processes is not None:
            self.processes.stop()
            self.processes = None
        if self.display is not None:
            self.display.close()
            self.display = None
        shutil.rmtree(self.profile, ignore_errors=True)
