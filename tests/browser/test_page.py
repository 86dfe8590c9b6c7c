"""The page in headless Chromium, a whole run typed through: the canvas's pixels equal the
headless run's pages byte for byte (tests/browser/headless_pages) at the title prompt after
"abc", during the flights after the first one, and at the final prompt; an idle title prompt
draws nothing; Pause holds the picture until the next key; a key at the final prompt ends the program with the end note over the last
picture, and the note starts it again. Meanwhile the page is hidden behind another tab and the
window resized, in the middle of the animation: the run goes on to the same final picture.

Either build of the page: --build threads (served with the isolation headers) or single.

Run: PYTHONPATH=tests /usr/bin/python3 tests/browser/test_page.py --build-dir <desktop build>
    [--build single]"""

import os
import subprocess
import tempfile
import time

import harness.browser
from harness.browser import Served, parse_args, program_name, require_built
from harness.checks import Checks, wait_until
from harness.headless import HEIGHT, WIDTH, CanvasWatch, headless_pictures

args = parse_args()
HEADLESS_PAGES = os.path.join(args.build_dir, "tests", "browser", "headless_pages")
require_built(os.path.join(args.page_dir, program_name(args.build)), HEADLESS_PAGES)
check = Checks()

# Counts the page's drawings and animation-frame requests, before any of its own scripts run.
COUNT_DRAWINGS = """
window.__page = {draws: 0, frames: 0};
(() => {
    const put = CanvasRenderingContext2D.prototype.putImageData;
    CanvasRenderingContext2D.prototype.putImageData = function() {
        window.__page.draws++;
        return put.apply(this, arguments);
    };
    const request = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = function(callback) {
        window.__page.frames++;
        return request(callback);
    };
})();
"""


class Run(CanvasWatch):
    def __init__(self, browser, tmp):
        super().__init__(browser, args.build_dir)
        self.browser = browser
        self.tmp = tmp
        pictures = headless_pictures(HEADLESS_PAGES, tmp)
        self.title, self.final = pictures["title"], pictures["final"]

    def type(self, code, key, text=None, key_code=0):
        self.browser.devtools.key(code, key, text=text, key_code=key_code)

    def counts(self):
        return self.browser.evaluate("[window.__page.draws, window.__page.frames]")



def title_prompt_after_abc(run):
    run.browser.open(served.url, before_load=COUNT_DRAWINGS)
    running = run.browser.evaluate("document.documentElement.dataset.build")
    assert running == args.build, f"the page runs the build {running!r}, not {args.build!r}"
    wait_until(lambda: run.text_row_inked(7), "the title prompt", timeout=30, step=0.1)
    for letter in "abc":
        run.type(f"Key{letter.upper()}", letter, text=letter)
    run.wait_for_picture(run.title, "title prompt after abc", timeout=20)


def idle_title_prompt_draws_nothing(run):
    """Two seconds of the prompt waiting: not one drawing, and no frame asked of the display.
    (A watch over a span of time is what this checks; nothing waits on it.)"""
    before = run.counts()
    time.sleep(2.0)
    after = run.counts()
    assert after == before, f"drawings and frame requests went from {before} to {after}"


def enter_starts_the_flights(run):
    run.type("Enter", "Enter", text="\r", key_code=13)
    # The flights' screen: the title rows cleared, the axes drawn again.
    wait_until(lambda: not run.text_row_inked(1) and run.canvas(), "the title cleared after Enter",
               timeout=20, step=0.1)


def pictures_of_the_second_flight_are_headless_pages(run):
    """Once the first flight is over (the line naming 10 degrees stands in row 4), pictures
    taken from the canvas are looked up among the headless run's pages at every statement:
    one of them must be there byte for byte. A picture may catch the page half drawn (a frame
    is made while the script draws, as on the desktop), so five different ones are taken."""
    wait_until(lambda: run.text_row_inked(4), "the first flight over", timeout=60, step=0.05)
    pictures = []
    previous = b""

    def new_picture():
        picture = run.canvas()
        return picture if picture and picture != previous else None

    for number in range(5):
        picture = wait_until(new_picture, "a new picture", timeout=10, step=0.05)
        path = os.path.join(run.tmp, f"flight_{number}.rgb")
        with open(path, "wb") as f:
            f.write(picture)
        pictures.append(path)
        previous = picture
    result = subprocess.run([HEADLESS_PAGES, "--match", *pictures], check=True, text=True,
                            stdout=subprocess.PIPE, timeout=300).stdout
    matches = [line.split() for line in result.splitlines() if line.startswith("match ")]
    found = [m for m in matches if m[2] != "none"]
    assert found, f"no picture is a page of the headless run: {matches}"
    flights = {int(m[3]) for m in found}
    assert min(flights) >= 2, f"a picture from before the first flight ended: {found}"
    for match in found:
        print(f"  a picture is the page at flight {match[3]}, step {match[5]}, statement "
              f"{match[7]}", flush=True)


def pause_holds_the_picture(run):
    """Pause holds the program and the picture until the next key, which only lets it go on.
    The picture must stand still over a stretch of animation time (a watch over a span of
    time, which nothing waits on)."""
    run.type("Pause", "Pause", key_code=19)

    def standing_still():
        first = run.canvas()
        time.sleep(0.1)
        return first if first and run.canvas() == first else None

    held = wait_until(standing_still, "the picture standing still")
    drawings = run.counts()[0]
    time.sleep(1.0)
    assert run.canvas() == held, "the picture moved while paused"
    assert run.counts()[0] == drawings, "the canvas was drawn while paused"
    run.type("KeyX", "x", text="x")
    wait_until(lambda: run.canvas() != held, "the animation going on after a key")


def hidden_and_resized_in_the_middle(run):
    """The page behind another tab for a while, then shown again, and the window resized:
    the run goes on (the final prompt, checked next, is the same picture)."""
    browser = run.browser
    other = browser.devtools.send("Target.createTarget", url="about:blank")["targetId"]
    wait_until(lambda: browser.evaluate("document.visibilityState") == "hidden",
               "the page hidden")
    hidden_at = run.counts()
    browser.devtools.send("Target.closeTarget", targetId=other)
    browser.devtools.send("Page.bringToFront")
    wait_until(lambda: browser.evaluate("document.visibilityState") == "visible",
               "the page shown again")
    wait_until(lambda: run.counts()[0] > hidden_at[0], "a drawing once shown again",
               timeout=10)
    window = browser.devtools.send("Browser.getWindowForTarget")["windowId"]
    browser.devtools.send("Browser.setWindowBounds", windowId=window,
                          bounds={"width": 700, "height": 520})
    size = browser.evaluate("[document.getElementById('screen').width, "
                            "document.getElementById('screen').height]")
    assert size == [WIDTH, HEIGHT], f"the canvas followed the window: {size}"


def final_prompt(run):
    run.wait_for_picture(run.final, "final prompt", timeout=240)


def key_ends_with_the_note_over_the_last_picture(run):
    browser = run.browser
    run.type("KeyZ", "z", text="z")
    wait_until(lambda: browser.evaluate("!document.getElementById('end-note').hidden"),
               "the end note")
    note = browser.evaluate("document.getElementById('end-note').innerText")
    assert "The program has ended." in note and "Start again" in note, note
    assert run.canvas() == run.final, "the last picture changed at the end"
    thrown = browser.console_errors()
    assert not thrown, f"the page threw: {thrown[0]}"


def start_again(run):
    browser = run.browser
    browser.evaluate("document.querySelector('#end-note button').click()")
    wait_until(lambda: browser.evaluate(
        "document.readyState === 'complete' && "
        "document.getElementById('end-note').hidden && "
        "document.getElementById('screen').height === 480"), "the program started again",
        timeout=30)
    wait_until(lambda: run.text_row_inked(7), "the title prompt again", timeout=30, step=0.1)


with tempfile.TemporaryDirectory() as tmp, \
        Served(args.page_dir, isolated=args.build == "threads") as served, \
        harness.browser.start("chromium") as browser:
    run = Run(browser, tmp)
    check("the title prompt after abc is the headless page", title_prompt_after_abc, run)
    check("idle at the title prompt: no drawing for 2 s", idle_title_prompt_draws_nothing, run)
    check("Enter after abc starts the flights", enter_starts_the_flights, run)
    check("pictures after the first flight are headless pages",
          pictures_of_the_second_flight_are_headless_pages, run)
    check("Pause holds the picture until the next key", pause_holds_the_picture, run)
    check("hidden, shown and resized in the middle, the run goes on",
          hidden_and_resized_in_the_middle, run)
    check("the final prompt is the headless page", final_prompt, run)
    check("a key at the final prompt ends the program with the end note",
          key_ends_with_the_note_over_the_last_picture, run)
    check("the end note starts the program again", start_again, run)
check.finish()
