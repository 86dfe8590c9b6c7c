"""The engines of harness.browser, each through the same interface, in every place a page can be
opened from: over HTTP with the cross-origin isolation headers ("http") and without them
("http-plain"), inside an <iframe allow="fullscreen"> of another origin (the outer page from
http://localhost, the frame from http://127.0.0.1 with the headers: "frame"), and from a
file:// URL where the engine's driver can open one ("file"). In each place: evaluate gives
JSON values back, awaits promises and reports the page's exceptions; the fixture's canvas
reads back exactly as drawn; typed keys arrive with their code, key and key code, and in a
frame in the frame only; crossOriginIsolated is true exactly where the headers make it so; a
screenshot is a PNG of the viewport (kept in the build folder, one per cell, to look at).
Then, once an engine: each optional capability is offered or lacked with a reason, and one
lacked is refused; where offered, the page's uncaught exception and unhandled rejection are
its console errors, and the accessibility tree holds the document.

One browser per engine serves all its places. An engine that is not installed, or does not
start, is skipped and named; with none left the test is skipped (77).

Run: PYTHONPATH=tests /usr/bin/python3 tests/browser/test_engines.py --build-dir <build>
    [--engines a,b]"""

import argparse
import json
import os
import shutil
import signal
import struct
import sys
import tempfile
import time

import harness.browser
from harness.browser import Served
from harness.checks import Checks, SKIP, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURE = "engine_fixture.html"
PLACES = ("http", "http-plain", "frame", "file")
# Keys as a page sees them: (code, key, text typed). Tab, Space, Backspace and the F-key
# have default actions the fixture prevents, so they also show that the focus stays put. Their
# keyCode is the same in every engine (unlike that of "-", "=" and ";", which Firefox numbers
# differently, as it does for real keyboards).
KEYS = [("KeyA", "a", "a"), ("KeyZ", "Z", "Z"), ("Digit7", "7", "7"), ("Enter", "Enter", "\r"),
        ("Space", " ", " "), ("Tab", "Tab", "\t"), ("Backspace", "Backspace", None),
        ("ArrowLeft", "ArrowLeft", None), ("Escape", "Escape", None), ("F2", "F2", None),
        ("Numpad4", "4", "4")]
# A value of every JSON kind, given back by a promise that settles later.
ROUND_TRIP = {"number": 1.5, "negative": -3, "text": "ä€ \"q\"", "list": [True, False, None],
              "nested": {"empty": [], "zero": 0}}


def parse_args():
    # No abbreviations: an option of the other browser tests (--build) would otherwise be
    # taken for --build-dir.
    parser = argparse.ArgumentParser(allow_abbrev=False)
    parser.add_argument("--build-dir", required=True, help="where screenshots are kept")
    parser.add_argument("--page-dir", help="not used: the test brings its own page")
    parser.add_argument("--web-build-dir", help="not used")
    parser.add_argument("--engines", default=",".join(harness.browser.ENGINES),
                        help="comma-separated, of " + ", ".join(harness.browser.ENGINES))
    # The options every browser test is given and this one does not need are let through.
    return parser.parse_known_args()[0]


def fixture_pattern(width=64, height=48):
    """The fixture's picture as RGB bytes, computed as its script draws it."""
    rgb = bytearray()
    for y in range(height):
        for x in range(width):
            rgb += bytes(((x * 4) & 255, (y * 5) & 255, ((x ^ y) * 8 + 7) & 255))
    return bytes(rgb)


def png_size(path):
    """(width, height) of a PNG file; fails on anything else."""
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        raise AssertionError(f"{path} is no PNG picture")
    return struct.unpack(">II", head[16:24])


class Places:
    """The servers and pages every engine opens: the fixture over HTTP with and without the
    isolation headers, an outer page on another origin that holds it in a frame, and the
    fixture as a file."""

    def __init__(self, tmp):
        self.fixture_dir = os.path.join(tmp, "fixture")
        os.mkdir(self.fixture_dir)
        shutil.copy(os.path.join(HERE, FIXTURE), self.fixture_dir)
        self.isolated = Served(self.fixture_dir)
        self.plain = Served(self.fixture_dir, isolated=False)
        outer_dir = os.path.join(tmp, "outer")
        os.mkdir(outer_dir)
        self.frame_url = self.isolated.url + FIXTURE
        with open(os.path.join(outer_dir, "outer.html"), "w") as f:
            f.write(OUTER_PAGE.format(frame=self.frame_url))
        self.outer = Served(outer_dir, isolated=False)
        # Another host name makes the frame another site, not only another origin.
        self.outer_url = self.outer.url.replace("//127.0.0.1:", "//localhost:") + "outer.html"

    def close(self):
        for server in (self.isolated, self.plain, self.outer):
            server.__exit__(None, None, None)

    def url(self, place):
        """The address the fixture has in place."""
        return {"http": self.isolated.url + FIXTURE, "http-plain": self.plain.url + FIXTURE,
                "frame": self.frame_url,
                "file": "file://" + os.path.join(self.fixture_dir, FIXTURE)}[place]


OUTER_PAGE = """<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>outer page</title></head>
<body>
<iframe id="inner" allow="fullscreen" width="100" height="80" src="{frame}"></iframe>
<script>
window.typed = [];
for (const type of ["keydown", "keyup"])
    addEventListener(type, (event) => window.typed.push([type, event.code, event.key]));
</script>
</body></html>
"""


class Cell:
    """One engine in one place: opens the fixture there and checks it."""

    def __init__(self, engine, place, places, shots):
        self.engine, self.place, self.places, self.shots = engine, place, places, shots
        self.found = {}

    def run(self):
        engine = self.engine
        if self.place == "frame":
            engine.open(self.places.outer_url)
            # The frame's document is out of the outer page's reach: another origin.
            if engine.evaluate("document.querySelector('#inner').contentDocument") is not None:
                raise AssertionError("the outer page reaches into the frame's document")
            engine.enter_frame("#inner")
        else:
            engine.open(self.places.url(self.place))
        try:
            self.check_document()
            self.check_evaluate()
            self.check_isolation()
            self.check_canvas()
            self.check_keys()
        finally:
            if self.place == "frame":
                engine.leave_frame()
        if self.place == "frame":
            outer = engine.evaluate("window.typed")
            if outer != []:
                raise AssertionError(f"keys typed into the frame reached the outer page: {outer}")
        self.check_screenshot()

    def check_document(self):
        href, loaded = self.engine.evaluate("[location.href, window.loaded]")
        if href != self.places.url(self.place) or loaded is not True:
            raise AssertionError(f"evaluate acts in {href} (loaded: {loaded}), not in the "
                                 f"fixture at {self.places.url(self.place)}")

    def check_evaluate(self):
        engine = self.engine
        value = engine.evaluate("new Promise((done) => setTimeout(() => done(%s), 20))"
                                % json.dumps(ROUND_TRIP))
        if value != ROUND_TRIP:
            raise AssertionError(f"a promised value came back as {value!r}")
        if engine.evaluate("undefined") is not None or engine.evaluate("6 * 7") != 42:
            raise AssertionError("plain values do not come back")
        for what, expression, message in (
                ("a thrown error", "(() => { throw new Error('fixture-failure'); })()",
                 "fixture-failure"),
                ("a rejected promise", "Promise.reject(new Error('fixture-rejection'))",
                 "fixture-rejection")):
            try:
                engine.evaluate(expression)
            except harness.browser.BrowserError as error:
                if message not in str(error):
                    raise AssertionError(f"{what} is reported without its message: {error}")
            else:
                raise AssertionError(f"{what} came back as a value")

    def check_isolation(self):
        isolated, shared = self.engine.evaluate(
            "[window.crossOriginIsolated, typeof SharedArrayBuffer]")
        self.found.update(crossOriginIsolated=isolated, SharedArrayBuffer=shared)
        # Only the top-level page served with both headers is isolated: the frame's outer
        # page sends none, and a file has no headers at all.
        expected = self.place == "http"
        if isolated is not expected:
            raise AssertionError(f"crossOriginIsolated is {isolated}, expected {expected}")

    def check_canvas(self):
        width, height, rgb = self.engine.canvas_rgb("#pattern")
        if (width, height) != (64, 48):
            raise AssertionError(f"the canvas is {width} x {height}, not 64 x 48")
        expected = fixture_pattern()
        if rgb != expected:
            wrong = sum(1 for i in range(0, len(rgb), 3) if rgb[i:i + 3] != expected[i:i + 3])
            raise AssertionError(f"{wrong} of the canvas's pixels differ from the pattern")

    def check_keys(self):
        engine = self.engine
        engine.evaluate("window.typed.length = 0")
        for code, key, text in KEYS:
            engine.key(code, key, text)
        expected = [[kind, code, key, harness.browser.windows_key_code(code)]
                    for code, key, _ in KEYS for kind in ("keydown", "keyup")]
        typed = wait_until(lambda: (lambda t: t if len(t) >= len(expected) else None)(
            engine.evaluate("window.typed")), "every typed key's events", timeout=10)
        if typed != expected:
            wrong = [(got, want) for got, want in zip(typed, expected) if got != want]
            raise AssertionError(f"the page saw {len(typed)} key events, expected "
                                 f"{len(expected)}; first differences: {wrong[:3]}")

    def check_screenshot(self):
        path = os.path.join(self.shots, f"{self.engine.name}_{self.place}.png")
        self.engine.screenshot(path)
        size = tuple(self.engine.evaluate(
            "[Math.round(innerWidth * devicePixelRatio), "
            "Math.round(innerHeight * devicePixelRatio)]"))
        if png_size(path) != size:
            raise AssertionError(f"the screenshot is {png_size(path)}, the viewport {size}")


# What a test calls for each capability; an engine that lacks one must refuse the call.
CAPABILITY_CALLS = {
    "devtools": lambda engine, url: engine.devtools,
    "before_load": lambda engine, url: engine.open(url, before_load="window.early = 1"),
    "device_metrics": lambda engine, url: engine.emulate_device(320, 240),
    "touch": lambda engine, url: engine.touch("touchEnd", []),
    "network_conditions": lambda engine, url: engine.set_network_conditions(),
    "cpu_throttling": lambda engine, url: engine.throttle_cpu(1),
    "accessibility_tree": lambda engine, url: engine.accessibility_tree(),
    "console_errors": lambda engine, url: engine.console_errors(),
}


def capabilities(engine, places):
    """Each capability is offered, or lacked with a reason, and one lacked is refused with
    Unsupported naming it; where offered, the console errors are the page's uncaught exception
    and unhandled rejection, and the accessibility tree holds the fixture's document."""
    url = places.url("http-plain")
    engine.open(url)
    offered = []
    for capability in harness.browser.CAPABILITIES:
        reason = engine.lacks(capability)
        if reason is None:
            offered.append(capability)
            continue
        if not reason or engine.offers(capability):
            raise AssertionError(f"{capability}: neither offered nor lacked with a reason")
        try:
            CAPABILITY_CALLS[capability](engine, url)
        except harness.browser.Unsupported as refusal:
            if refusal.capability != capability or refusal.reason != reason:
                raise AssertionError(f"{capability} refused as {refusal.capability}: "
                                     f"{refusal.reason}") from None
        else:
            raise AssertionError(f"{capability} is lacked ({reason}) but was done")
    print(f"    {engine.name} offers: {', '.join(offered) or 'none'}", flush=True)
    if "console_errors" in offered:
        if engine.console_errors():
            raise AssertionError(f"errors before any was made: {engine.console_errors()}")
        engine.evaluate("setTimeout(() => { throw new Error('fixture-uncaught'); }, 0), "
                        "Promise.reject(new Error('fixture-unhandled')), 0")
        errors = wait_until(lambda: (lambda e: e if len(e) >= 2 else None)(
            engine.console_errors()), "the two errors reported", timeout=10)
        if not (any("fixture-uncaught" in e for e in errors) and
                any("fixture-unhandled" in e for e in errors)) or len(errors) != 2:
            raise AssertionError(f"the console errors are {errors}")
    if "accessibility_tree" in offered:
        tree = engine.accessibility_tree()
        if not any(node["name"] == "engine fixture" for node in tree):
            raise AssertionError(f"no node named after the document's title in {tree[:5]}")
        if not engine.accessible_nodes("engine fixture"):
            raise AssertionError("the document is not found by its name")


def run_engine(name, places, shots, check, table, timings):
    """Starts one engine, runs every place in it, and records the results in table."""
    started = time.monotonic()
    try:
        engine = harness.browser.start(name)
    except harness.browser.EngineMissing as missing:
        print(f"{name}: skipped: {missing.reason}", flush=True)
        return missing.reason
    timings[name] = {"start": time.monotonic() - started}
    print(f"{name}: started in {timings[name]['start']:.1f} s", flush=True)
    try:
        for place in PLACES:
            if place == "file" and not engine.file_urls:
                table[name, place] = "not offered"
                print(f"{name} x {place}: not offered by this engine's driver", flush=True)
                continue
            cell = Cell(engine, place, places, shots)
            began = time.monotonic()
            check(f"{name} x {place}", cell.run)
            timings[name][place] = time.monotonic() - began
            result = "FAIL" if check.results[-1][1] else "PASS"
            table[name, place] = result
            details = ", ".join(f"{k}={v}" for k, v in cell.found.items())
            print(f"    {name} x {place}: {result} in {timings[name][place]:.2f} s; {details}",
                  flush=True)
        check(f"{name}: each capability offered or lacked with a reason", capabilities,
              engine, places)
    finally:
        began = time.monotonic()
        engine.close()
        timings[name]["close"] = time.monotonic() - began
    print(f"{name}: closed in {timings[name]['close']:.1f} s", flush=True)
    return None


def print_table(names, table):
    width = max(len(p) for p in PLACES) + 2
    print("engine    " + "".join(p.ljust(width) for p in PLACES))
    for name in names:
        print(name.ljust(10) + "".join(table.get((name, p), "skipped").ljust(width)
                                       for p in PLACES))


def main():
    args = parse_args()
    # Ended from outside (a time-out), the test still closes its browsers and servers.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))
    names = [n for n in args.engines.split(",") if n]
    for name in names:
        if name not in harness.browser.ENGINES:
            print(f"unknown engine {name!r}; known: {', '.join(harness.browser.ENGINES)}")
            return 2
    shots = os.path.join(args.build_dir, "browser_engines")
    os.makedirs(shots, exist_ok=True)
    check = Checks()
    table, timings, skipped = {}, {}, {}
    with tempfile.TemporaryDirectory(prefix="test-engines-") as tmp:
        places = Places(tmp)
        try:
            for name in names:
                reason = run_engine(name, places, shots, check, table, timings)
                if reason:
                    skipped[name] = reason
        finally:
            places.close()
    print_table(names, table)
    if skipped:
        print("skipped: " + "; ".join(f"{n} ({r})" for n, r in skipped.items()))
    if len(skipped) == len(names):
        print("no engine could run here", flush=True)
        return SKIP
    failed = check.failed()
    print(f"{len(check.results) - failed} passed, {failed} failed; screenshots in {shots}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
