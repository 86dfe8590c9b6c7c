"""How long each way of ending the program takes, from the request to the end (not a test).

The desktop program under Xvfb with openbox, a fresh process for every ending, each from the
moment its request left for the X server to the moment waitpid sees the process gone:
- a close through the window manager at the title prompt: the reference, measured in the same
  run, since a close wakes the program at once and so shows what the machine allows today;
- Ctrl+Break at the title prompt, and during the animation;
- Alt+F4 at the title prompt;
- the key at "Press any key to continue" (tests/window/window_probe final: a few drawings, then
  the program's own end, without the 42 s of the animation);
- No in the "Unhandled Error #5" box (window_probe error: the real program's threads, so the
  end goes through its main loop as the demonstration's would).
Keys and the click go through the X test extension and the close as the client message a pager
sends, straight from here: started through a tool, the moment taken would include the tool's
own start. Keys go to the focused window, as a keyboard's do.

The page in headless Chromium, each on a freshly loaded page, from the request's event in the
page (its keydown or click, by the page's clock) to the moment the end note appears (the window
layer shows it when the program has ended):
- Ctrl+Break at the title prompt, and during the animation (the page itself);
- the key at the final prompt, and No in the error box (the error probe of the browser tests:
  a notice, then error 5 with Yes and No; Yes leads to the final prompt).

Each request comes at a random moment within its stage (up to a second in, the longest any
wait of the program lasts), and the endings take turns, so a spell of load on a shared
machine falls on all of them alike. The goal: every ending within 150 ms of its request (the
final prompt's own key poll included). A run the program survives for 5 s is killed and
counted as lost.

Usage: /usr/bin/python3 bench/drivers/end_latency.py --build-dir build/release [--web-dir build/web]
       [--probe-dir build/web-cmake/browser_probes] [--runs 10] [--only desktop|page]
(python3-websocket, for the page, is Debian's: /usr/bin/python3)."""

import argparse
import ctypes
import os
import random
import statistics
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
from harness.checks import wait_until
from harness.xsession import (OutputLines, Running, XSession, text_cell, wait_for_titled_window,
                              wait_until_no_window)

GOAL_MS = 150
LONGEST_END_S = 5.0  # a process that outlives its request by this is killed: a lost ending
STAGE_WAIT_S = 1.0  # the longest random wait within a stage before the request
WHITE = b"\xff\xff\xff"


# ---- requests to the X server ----------------------------------------------------------------
class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


CLIENT_MESSAGE = 33
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
SUBSTRUCTURE_REDIRECT_MASK = 1 << 20


class XRequests:
    """A connection of its own to the session's X server that sends the requests whose moment
    is measured, and returns that moment (time.monotonic()): taken just before the request
    leaves for the server, which handles it before it answers the round trip that follows."""

    def __init__(self, display_name):
        x11 = self.x11 = ctypes.CDLL("libX11.so.6")
        xtst = self.xtst = ctypes.CDLL("libXtst.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x11.XStringToKeysym.restype = ctypes.c_ulong
        x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                   ctypes.POINTER(XEvent)]
        xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                           ctypes.c_ulong]
        xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                              ctypes.c_ulong]
        xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                              ctypes.c_int, ctypes.c_ulong]
        self.display = x11.XOpenDisplay(display_name.encode())
        if not self.display:
            raise RuntimeError(f"cannot open the display {display_name}")

    def close(self):
        self.x11.XCloseDisplay(self.display)

    def _sent(self):
        """Sends what is queued; returns the moment it left, once the server has handled it."""
        moment = time.monotonic()
        self.x11.XFlush(self.display)
        self.x11.XSync(self.display, 0)
        return moment

    def key(self, combination):
        """Presses "ctrl+Pause" and the like: the modifiers, then the key, whose press is the
        moment returned; then lets go of all of them."""
        codes = []
        for name in combination.split("+"):
            name = {"ctrl": "Control_L", "alt": "Alt_L", "shift": "Shift_L"}.get(name, name)
            code = self.x11.XKeysymToKeycode(self.display, self.x11.XStringToKeysym(name.encode()))
            if code == 0:
                raise RuntimeError(f"no key gives {name} in the session's keymap")
            codes.append(code)
        for code in codes[:-1]:
            self.xtst.XTestFakeKeyEvent(self.display, code, 1, 0)
        self.x11.XSync(self.display, 0)
        self.xtst.XTestFakeKeyEvent(self.display, codes[-1], 1, 0)
        moment = self._sent()
        for code in reversed(codes):
            self.xtst.XTestFakeKeyEvent(self.display, code, 0, 0)
        self.x11.XSync(self.display, 0)
        return moment

    def click(self, x, y):
        """A click of the first button at (x, y) on the screen; a button acts when it is let go,
        so the release is the moment returned."""
        self.xtst.XTestFakeMotionEvent(self.display, -1, x, y, 0)
        self.xtst.XTestFakeButtonEvent(self.display, 1, 1, 0)
        self.x11.XSync(self.display, 0)
        self.xtst.XTestFakeButtonEvent(self.display, 1, 0, 0)
        return self._sent()

    def close_window(self, window):
        """Asks the window manager to close the window, as wmctrl -c (a pager) does; the window
        manager then asks the program."""
        event = XEvent()
        event.xclient.type = CLIENT_MESSAGE
        event.xclient.window = window
        event.xclient.message_type = self.x11.XInternAtom(self.display, b"_NET_CLOSE_WINDOW", 0)
        event.xclient.format = 32
        self.x11.XSendEvent(self.display, self.x11.XDefaultRootWindow(self.display), 0,
                            SUBSTRUCTURE_REDIRECT_MASK | SUBSTRUCTURE_NOTIFY_MASK,
                            ctypes.byref(event))
        return self._sent()


class EndWatch:
    """The moment a process ends, seen by a thread blocked in waitpid (Popen.wait with a
    timeout polls, too coarse for these figures)."""

    def __init__(self, proc):
        self.proc, self.ended = proc, None
        self.thread = threading.Thread(target=self._wait, daemon=True)
        self.thread.start()

    def _wait(self):
        self.proc.wait()
        self.ended = time.monotonic()

    def wait(self, timeout):
        """The exit code, or None when the process outlived timeout and was killed."""
        self.thread.join(timeout)
        if self.ended is not None:
            return self.proc.returncode
        self.proc.kill()
        self.thread.join()
        return None


# ---- the desktop's stages --------------------------------------------------------------------
# Each takes the session, the program's window and its output, and returns once the program
# stands at that stage, with what the request needs: the window, focused so that the keys go to
# it as a keyboard's do, or where to click.
def title_prompt(x, window, output):
    x.wait_for_size(window, (640, 480), timeout=10)
    # Row 7: "? " and the line editor's cursor after it.
    wait_until(lambda: WHITE in text_cell(x.screenshot(window)[2], 3, 7),
               "the title prompt's cursor", timeout=15)
    x.activate(window)
    return window


def animation(x, window, output):
    title_prompt(x, window, output)
    x.key(window, "Return")
    first = x.screenshot(window)[2]
    wait_until(lambda: x.screenshot(window)[2] != first, "the animation to run")
    return window


def final_prompt(x, window, output):
    output.wait_for("final", timeout=15)
    x.wait_for_size(window, (640, 480), timeout=10)
    # "Press any key to continue" in white on the bottom row.
    wait_until(lambda: WHITE in text_cell(x.screenshot(window)[2], 1, 30),
               "Press any key to continue", timeout=10)
    x.activate(window)
    return window


def error_box(x, window, output):
    return no_button(x, wait_for_titled_window(x, "Unhandled Error #5"))


def no_button(x, box):
    """The screen position of the box's last button (No): the buttons are the runs of another
    colour than the background along a row low in the box. A box just mapped may not have
    drawn itself yet, so its picture is read until it shows its buttons twice alike."""
    previous, deadline = None, time.time() + 5
    while True:
        width, height, rgb = x.screenshot(box)
        row = int(height * 0.83)
        line = rgb[row * width * 3:(row + 1) * width * 3]
        background = line[:3]
        runs, start = [], None
        for column in range(width + 1):
            other = column < width and line[column * 3:column * 3 + 3] != background
            if other and start is None:
                start = column
            elif not other and start is not None:
                runs.append((start, column))
                start = None
        wide = [run for run in runs if run[1] - run[0] > 20]
        if wide and rgb == previous:
            break
        if time.time() > deadline:
            raise RuntimeError(f"no buttons found in the box ({runs})")
        previous = rgb
        time.sleep(0.05)
    left, top, _, _ = x.window_geometry(box)
    return left + (wide[-1][0] + wide[-1][1]) // 2, top + row


# (ending, program: "trajectory" or window_probe's scenario, stage, the request: (XRequests,
# what the stage returned) -> its moment). The first is the reference.
DESKTOP_ENDINGS = [
    ("a close at the title prompt (reference)", "trajectory", title_prompt,
     lambda send, window: send.close_window(window)),
    ("Ctrl+Break at the title prompt", "trajectory", title_prompt,
     lambda send, window: send.key("ctrl+Pause")),
    ("Ctrl+Break during the animation", "trajectory", animation,
     lambda send, window: send.key("ctrl+Pause")),
    ("Alt+F4 at the title prompt", "trajectory", title_prompt,
     lambda send, window: send.key("alt+F4")),
    ("the key at the final prompt", "final", final_prompt,
     lambda send, window: send.key("space")),
    ("No in the error box", "error", error_box,
     lambda send, no_position: send.click(*no_position)),
]


def end_on_the_desktop(x, send, argv, stage, request, rng):
    """One run: (milliseconds from the request to the end, or None if lost; exit code)."""
    with Running(x, argv) as proc:
        output = OutputLines(proc)
        window = x.wait_for_window("Untitled")
        target = stage(x, window, output)
        time.sleep(rng.uniform(0, STAGE_WAIT_S))
        watch = EndWatch(proc)
        asked = request(send, target)
        code = watch.wait(LONGEST_END_S)
    wait_until_no_window(x, "Untitled")
    if code is None:
        return None, None
    return (watch.ended - asked) * 1000, code


def measure_desktop(build_dir, runs, rng):
    program = os.path.join(build_dir, "trajectory")
    probe = os.path.join(build_dir, "tests", "window", "window_probe")
    for path in (program, probe):
        if not os.access(path, os.X_OK):
            raise SystemExit(f"{path} is not built (targets trajectory, window_probe)")
    results = {}
    with XSession() as x:
        send = XRequests(x.display)
        try:
            for _ in range(runs):
                for name, which, stage, request in DESKTOP_ENDINGS:
                    argv = [program] if which == "trajectory" else [probe, which]
                    took, code = end_on_the_desktop(x, send, argv, stage, request, rng)
                    results.setdefault(name, Figures()).add(took, code)
        finally:
            send.close()
    return results


# ---- the page --------------------------------------------------------------------------------
# Before any of the page's own scripts: the moment of the request's event, by the page's clock
# (the event's own time stamp), and the moment the end note appears.
WATCH_THE_END = """
window.__ending = {key: null, request: null, end: null};
addEventListener('keydown', event => {
    if (event.code === window.__ending.key && window.__ending.request === null)
        window.__ending.request = event.timeStamp;
}, true);
addEventListener('click', event => {
    if (window.__ending.key === 'click' && window.__ending.request === null &&
        event.target.closest && event.target.closest('dialog'))
        window.__ending.request = event.timeStamp;
}, true);
addEventListener('DOMContentLoaded', () => {
    const note = document.getElementById('end-note');
    if (!note) return;
    new MutationObserver(() => {
        if (!note.hidden && window.__ending.end === null)
            window.__ending.end = performance.now();
    }).observe(note, {attributes: true, attributeFilter: ['hidden']});
});
"""

# Ink in text row 7: "? " and the line editor's cursor at the title prompt.
TITLE_PROMPT = """(() => {
    const canvas = document.getElementById('screen');
    if (!canvas || canvas.height !== 480) return false;
    const data = canvas.getContext('2d').getImageData(0, 96, 640, 16).data;
    for (let i = 0; i < data.length; i += 4) if (data[i] | data[i + 1] | data[i + 2]) return true;
    return false;
})()"""
# White ink in the bottom text row of a 640 x 480 canvas: "Press any key to continue".
PROMPT_SHOWN = """(() => {
    const canvas = document.getElementById('screen');
    if (!canvas || canvas.height !== 480) return false;
    const data = canvas.getContext('2d').getImageData(0, 464, 640, 16).data;
    for (let i = 0; i < data.length; i += 4)
        if (data[i] === 255 && data[i + 1] === 255 && data[i + 2] === 255) return true;
    return false;
})()"""
CANVAS_PICTURE = """(() => {
    const canvas = document.getElementById('screen');
    return canvas.toDataURL();
})()"""
OPEN_DIALOG_CAPTION = """(() => {
    const dialog = document.querySelector('dialog[open]');
    return dialog ? dialog.querySelector('h2').textContent : null;
})()"""
NO_BUTTON_CENTRE = """(() => {
    const button = [...document.querySelectorAll('dialog[open] button')]
        .find(b => b.textContent === 'No');
    if (!button) return null;
    const box = button.getBoundingClientRect();
    return [box.left + box.width / 2, box.top + box.height / 2];
})()"""

CTRL_BREAK = [("ControlLeft", "Control", 17), ("Pause", "Pause", 19)]


def press_ctrl_break(browser):
    for code, key, key_code in CTRL_BREAK:
        browser.key(code, key, modifiers=["Control"], key_code=key_code, up=False)
    for code, key, key_code in reversed(CTRL_BREAK):
        browser.key(code, key, modifiers=["Control"], key_code=key_code, down=False)


def page_title_prompt(browser):
    wait_until(lambda: browser.evaluate(TITLE_PROMPT), "the page's title prompt", timeout=30,
               step=0.05)


def page_animation(browser):
    page_title_prompt(browser)
    first = browser.evaluate(CANVAS_PICTURE)
    browser.key("Enter", "Enter", text="\r", key_code=13)
    wait_until(lambda: browser.evaluate(CANVAS_PICTURE) != first, "the page's animation",
               timeout=10, step=0.05)


def dialog_shown(browser, caption):
    wait_until(lambda: browser.evaluate(OPEN_DIALOG_CAPTION) == caption,
               f"the dialog {caption!r}", timeout=30, step=0.05)


def page_error_box(browser):
    dialog_shown(browser, "Alert")
    browser.key("Escape", "Escape", key_code=27)
    dialog_shown(browser, "Unhandled Error #5")


def page_final_prompt(browser):
    page_error_box(browser)
    browser.key("Enter", "Enter", text="\r", key_code=13)  # Yes has the focus
    wait_until(lambda: browser.evaluate(PROMPT_SHOWN), "the probe's final prompt", timeout=30,
               step=0.05)


def click_no(browser):
    x, y = browser.evaluate(NO_BUTTON_CENTRE)
    for kind in ("mousePressed", "mouseReleased"):
        browser.send("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left",
                     clickCount=1)


# (ending, page: "page" or "probe", stage, the event that is the request: a key's code or
# "click", the request)
PAGE_ENDINGS = [
    ("Ctrl+Break at the title prompt", "page", page_title_prompt, "Pause", press_ctrl_break),
    ("Ctrl+Break during the animation", "page", page_animation, "Pause", press_ctrl_break),
    ("the key at the final prompt", "probe", page_final_prompt, "KeyZ",
     lambda browser: browser.key("KeyZ", "z", text="z")),
    ("No in the error box", "probe", page_error_box, "click", click_no),
]


def end_in_the_page(browser, url, stage, event, request, rng):
    """One run on a freshly loaded page: milliseconds from the request's event to the end
    note, or None if the note did not come."""
    browser.open(url)
    stage(browser)
    browser.evaluate(f"window.__ending.key = {event!r}")
    time.sleep(rng.uniform(0, STAGE_WAIT_S))
    request(browser)
    try:
        request_ms, end_ms = wait_until(
            lambda: (lambda v: v if v[1] is not None else None)(
                browser.evaluate("[window.__ending.request, window.__ending.end]")),
            "the end note", timeout=LONGEST_END_S, step=0.02)
    except AssertionError:
        return None
    if request_ms is None:
        raise RuntimeError(f"the page ended, but saw no {event} event")
    return end_ms - request_ms


def measure_page(web_dir, probe_dir, runs, rng):
    # Imported here: the browser needs Debian's python3-websocket, which only the page needs.
    from harness import browser as browsers

    for path in (os.path.join(web_dir, "trajectory.js"),
                 os.path.join(probe_dir, "error_probe.js")):
        if not os.path.exists(path):
            raise SystemExit(f"{path} is not built (cmake --preset web && cmake --build "
                             "--preset web)")
    results = {}
    with browsers.Served(web_dir) as page, browsers.Served(probe_dir) as probes, \
            browsers.start("chromium") as engine:
        browser = engine.devtools  # raw commands and the page's own events
        urls = {"page": page.url, "probe": probes.url + "error_probe.html"}
        # Registered once, it runs in every page loaded from now on.
        browser.send("Page.enable")
        browser.send("Page.addScriptToEvaluateOnNewDocument", source=WATCH_THE_END)
        for _ in range(runs):
            for name, which, stage, event, request in PAGE_ENDINGS:
                took = end_in_the_page(browser, urls[which], stage, event, request, rng)
                results.setdefault(name, Figures()).add(took, 0 if took is not None else None)
    return results


# ---- the figures -----------------------------------------------------------------------------
class Figures:
    """The milliseconds of one ending's runs in their order, and those that went wrong."""

    def __init__(self):
        self.times, self.wrong = [], []

    def add(self, took, code):
        if took is None:
            self.wrong.append(f"still running {LONGEST_END_S:g} s after the request")
        elif code != 0:
            self.wrong.append(f"exit code {code}")
        else:
            self.times.append(took)


def print_table(title, results, reference=None, each=False):
    print(title)
    print(f"  {'ending':<42} {'median':>8} {'max':>8} {'n':>3} {'/ ref.':>7}   "
          f"goal: each <= {GOAL_MS} ms")
    reference_median = (statistics.median(results[reference].times)
                        if reference and results[reference].times else None)
    for name, figures in results.items():
        times = figures.times
        if not times:
            print(f"  {name:<42} {'-':>8} {'-':>8} {0:>3} {'':>7}   MISSED "
                  f"({len(figures.wrong)} wrong: {figures.wrong[0]})")
            continue
        median, longest = statistics.median(times), max(times)
        ratio = f"{median / reference_median:.2f}" if reference_median else ""
        met = longest <= GOAL_MS and not figures.wrong
        note = f" ({len(figures.wrong)} wrong: {figures.wrong[0]})" if figures.wrong else ""
        print(f"  {name:<42} {median:>5.0f} ms {longest:>5.0f} ms {len(times):>3} {ratio:>7}   "
              f"{'met' if met else 'MISSED'}{note}")
        if each:
            print(f"    {' '.join(f'{t:.0f}' for t in times)}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build", "release"),
                        help="the desktop build: trajectory and tests/window/window_probe")
    parser.add_argument("--web-dir", default=os.path.join(ROOT, "build", "web"),
                        help="the page (the web preset's output)")
    parser.add_argument("--probe-dir",
                        default=os.path.join(ROOT, "build", "web-cmake", "browser_probes"),
                        help="the browser tests' probe pages (error_probe)")
    parser.add_argument("--runs", type=int, default=10, help="of each ending")
    parser.add_argument("--only", choices=("desktop", "page"))
    parser.add_argument("--seed", type=int, default=1, help="of the random moments")
    parser.add_argument("--each", action="store_true", help="every run's figure as well")
    args = parser.parse_args()
    rng = random.Random(args.seed)

    load_before = os.getloadavg()
    desktop = page = None
    if args.only != "page":
        desktop = measure_desktop(args.build_dir, args.runs, rng)
    if args.only != "desktop":
        page = measure_page(args.web_dir, args.probe_dir, args.runs, rng)
    load_after = os.getloadavg()

    print(f"load average (1 min) before and after: {load_before[0]:.2f}, {load_after[0]:.2f}"
          f" on {os.cpu_count()} cores")
    if desktop:
        print_table(f"The desktop ({os.path.abspath(args.build_dir)}), from the request leaving "
                    "for the X server to the end of the process:", desktop,
                    reference=next(iter(desktop)), each=args.each)
    if page:
        print_table(f"The page ({os.path.abspath(args.web_dir)}; the probe from "
                    f"{os.path.abspath(args.probe_dir)}), from the request's event to the end "
                    "note:", page, each=args.each)


if __name__ == "__main__":
    main()
