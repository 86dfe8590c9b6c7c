"""The program's page in every engine (harness.browser) and every place a school puts it: served
with the cross-origin isolation headers ("headers"), served without them ("plain"), inside an
<iframe allow="fullscreen"> on a page of another site that sends no headers ("frame"; the
page's own server sends them, which a frame cannot use), and the page as one file opened from
disk ("file", build/web/trajectory.html). In each cell: the build that runs is the one the
place allows (threads only where the page is isolated and the browser gives it shared memory),
and the canvas equals the headless run's page byte for byte at the title prompt after "abc".
Then Enter starts the flights: one cell per engine runs all 18 to the final prompt (the canvas
again the headless page) and ends the program with a key (the end note over the last picture);
the others stop once the second flight has begun. In a frame without allow="fullscreen",
Alt+Enter does nothing and the program goes on.

One browser per engine serves all its places. An engine that is not installed, or does not
start, is skipped and named; with none left the test is skipped (77).

Run: PYTHONPATH=tests /usr/bin/python3 tests/browser/test_places.py --build-dir <desktop build>
    [--engines a,b]"""

import argparse
import os
import signal
import sys
import tempfile

import harness.browser
from harness.browser import Served, require_built
from harness.checks import Checks, SKIP, wait_until
from harness.headless import HEIGHT, WIDTH, CanvasWatch, headless_pictures

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
PLACES = ("headers", "plain", "frame", "file")
# The cell of each engine that runs the whole animation; each engine another place.
WHOLE_RUN = {"chromium": "file", "firefox": "frame", "webkit": "plain"}
# The text row of the angle ("Gegenwärtiger Abschusswinkel: 5 °").
ANGLE_ROW = 4


def parse_args():
    parser = argparse.ArgumentParser(allow_abbrev=False)
    parser.add_argument("--build-dir", required=True, help="the desktop build (headless_pages)")
    parser.add_argument("--page-dir", default=os.path.join(ROOT, "build", "web"))
    parser.add_argument("--engines", default=",".join(harness.browser.ENGINES),
                        help="comma-separated, of " + ", ".join(harness.browser.ENGINES))
    return parser.parse_known_args()[0]


OUTER_PAGE = """<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>A course page</title></head>
<body>
<h1>Projectile motion</h1>
<iframe src="{frame}" width="700" height="560" {allow} title="Trajectory"
        style="border: 0"></iframe>
</body></html>
"""


class Places:
    """The servers every engine's cells use: the page with and without the isolation headers,
    and a course page on another site (localhost against 127.0.0.1) that holds the page, served
    with the headers, in a frame."""

    def __init__(self, page_dir, tmp):
        self.page_dir = page_dir
        self.headers = Served(page_dir)
        self.plain = Served(page_dir, isolated=False)
        outer_dir = os.path.join(tmp, "course")
        os.mkdir(outer_dir)
        for name, allow in (("course.html", 'allow="fullscreen"'), ("bare.html", "")):
            with open(os.path.join(outer_dir, name), "w") as f:
                f.write(OUTER_PAGE.format(frame=self.headers.url + "index.html", allow=allow))
        self.outer = Served(outer_dir, isolated=False)

    def close(self):
        for server in (self.headers, self.plain, self.outer):
            server.__exit__(None, None, None)

    def url(self, place):
        outer = self.outer.url.replace("//127.0.0.1:", "//localhost:")
        return {"headers": self.headers.url + "index.html",
                "plain": self.plain.url + "index.html",
                "frame": outer + "course.html",
                "frame-bare": outer + "bare.html",
                "file": "file://" + os.path.join(self.page_dir, "trajectory.html")}[place]


def expected_build(engine, place):
    """Threads where the page is isolated and the engine gives it shared memory; WebKit says
    an isolated page is isolated but gives it no SharedArrayBuffer."""
    if place == "headers" and engine.name != "webkit":
        return "threads"
    return "single"


class Cell(CanvasWatch):
    def __init__(self, engine, place, places, pictures, shots):
        super().__init__(engine, shots, prefix=f"{engine.name}_{place}")
        self.engine, self.place, self.places, self.pictures = engine, place, places, pictures

    def run(self, whole):
        engine = self.engine
        engine.open(self.places.url(self.place))
        if self.place == "frame":
            engine.enter_frame("iframe")
        build = wait_until(lambda: engine.evaluate("document.documentElement.dataset.build"),
                           "the page's build", timeout=30)
        wanted = expected_build(engine, self.place)
        assert build == wanted, f"the build {build!r} runs, not {wanted!r}"
        wait_until(lambda: self.text_row_inked(7), "the title prompt", timeout=30, step=0.2)
        for letter in "abc":
            engine.key(f"Key{letter.upper()}", letter, text=letter)
        self.wait_for_picture(self.pictures["title"], "the title prompt after abc", timeout=20)
        self.check_fitted()
        engine.key("Enter", "Enter", text="\r")
        # The first flight's angle, then the second's.
        first = wait_until(lambda: (lambda row: row if any(row) else None)(
            self.text_row(ANGLE_ROW)), "the first flight", timeout=30, step=0.1)
        wait_until(lambda: (lambda row: any(row) and row != first)(self.text_row(ANGLE_ROW)),
                   "the second flight", timeout=30, step=0.1)
        if not whole:
            return
        self.wait_for_picture(self.pictures["final"], "the final prompt", timeout=150)
        engine.key("Space", " ", text=" ")
        wait_until(lambda: engine.evaluate("!document.getElementById('end-note').hidden"),
                   "the end note", timeout=20)
        assert self.canvas() == self.pictures["final"], "the end note's picture is not the last"


    def check_fitted(self):
        """The picture fills its page as far as the frame's shape allows, inside the viewport,
        and no key strip takes room on a screen with a fine pointer."""
        box = self.engine.evaluate(
            "(() => { const r = document.getElementById('screen').getBoundingClientRect(); "
            "const s = document.getElementById('stage').getBoundingClientRect(); "
            "return [r.left, r.top, r.right, r.bottom, s.width, s.height, innerWidth, "
            "innerHeight, document.getElementById('key-strip').hidden]; })()")
        left, top, right, bottom, room_width, room_height, width, height, strip_hidden = box
        assert strip_hidden, "a key strip on a screen with a fine pointer"
        assert left >= 0 and top >= 0 and right <= width + 0.5 and bottom <= height + 0.5, \
            f"the picture {box[:4]} is not inside the {width} x {height} viewport"
        fits = min(room_width / WIDTH, room_height / HEIGHT) * WIDTH
        assert right - left >= 0.85 * fits - 1, \
            f"the picture is {right - left:.1f} pixels wide where {fits:.1f} fit"


def alt_enter_in_a_bare_frame(engine, places, pictures, shots):
    """A frame without allow="fullscreen": Alt+Enter asks for full screen and is refused; the
    program goes on, windowed, and says nothing."""
    cell = Cell(engine, "frame-bare", places, pictures, shots)
    engine.open(places.url("frame-bare"))
    engine.enter_frame("iframe")
    wait_until(lambda: cell.text_row_inked(7), "the title prompt", timeout=30, step=0.2)
    engine.evaluate("window.__refused = 0, document.addEventListener('fullscreenerror', "
                    "() => window.__refused++)")
    engine.key("Enter", "Enter", modifiers=("Alt",))
    for letter in "abc":
        engine.key(f"Key{letter.upper()}", letter, text=letter)
    cell.wait_for_picture(pictures["title"], "the title prompt after Alt+Enter and abc",
                          timeout=20)
    wait_until(lambda: engine.evaluate("window.__refused") > 0,
               "the browser's refusal of full screen", timeout=10)
    state = engine.evaluate("[document.fullscreenElement === null, "
                            "document.getElementById('lack').hidden, "
                            "document.getElementById('screen').width]")
    assert state == [True, True, WIDTH], f"full screen, a sentence or another size: {state}"


def main():
    args = parse_args()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))
    require_built(*(os.path.join(args.page_dir, name) for name in
                    ("trajectory.js", "trajectory-single.js", "trajectory.html")),
                  os.path.join(args.build_dir, "tests", "browser", "headless_pages"))
    names = [n for n in args.engines.split(",") if n]
    shots = os.path.join(args.build_dir, "browser_places")
    os.makedirs(shots, exist_ok=True)
    check = Checks()
    skipped, table = {}, {}
    with tempfile.TemporaryDirectory(prefix="test-places-") as tmp:
        pictures = headless_pictures(
            os.path.join(args.build_dir, "tests", "browser", "headless_pages"), tmp)
        places = Places(args.page_dir, tmp)
        try:
            for name in names:
                try:
                    with harness.browser.start(name, window_size=(1024, 768)) as engine:
                        for place in PLACES:
                            if place == "file" and not engine.file_urls:
                                table[(name, place)] = "-"
                                continue
                            whole = WHOLE_RUN.get(name) == place
                            cell = Cell(engine, place, places, pictures, shots)
                            what = "the whole run" if whole else "to the second flight"
                            failed = check.failed()
                            check(f"{name}, {place}: {expected_build(engine, place)} build, "
                                  f"{what}", cell.run, whole)
                            table[(name, place)] = "ok" if check.failed() == failed else "FAIL"
                        check(f"{name}, a frame without allow=\"fullscreen\": Alt+Enter does "
                              "nothing", alt_enter_in_a_bare_frame, engine, places, pictures,
                              shots)
                except harness.browser.EngineMissing as missing:
                    skipped[name] = missing.reason
        finally:
            places.close()
    print("engine     " + "".join(f"{p:>9}" for p in PLACES))
    for name in names:
        if name not in skipped:
            print(f"{name:<11}" + "".join(f"{table.get((name, p), '?'):>9}" for p in PLACES))
    if skipped:
        print("skipped: " + "; ".join(f"{n} ({r})" for n, r in skipped.items()))
    if len(skipped) == len(names):
        print("no engine could run here", flush=True)
        return SKIP
    check.finish()
    return 0


if __name__ == "__main__":
    sys.exit(main())
