"""The page on a phone without a keyboard, in headless Chromium with the phone emulated (390 x 844
CSS pixels at 3 device pixels each, touch, a coarse pointer): the key strip beside the picture
and the device's own keyboard, whose text arrives as input events (DevTools Input.insertText and
Input.imeSetComposition, as an on-screen keyboard sends it), never as key events with a code.

First the key probe (tests/browser/key_probe.cpp), which prints every key the program reads:
each strip key taps a real key of the program (Pause pauses; two fingers press two keys), and
the device keyboard types its characters, a composition once at its end, nothing for a
character without a glyph or a key "in process" (229). Then the demonstration itself, all by
touch: "abc" from the device keyboard gives the headless run's title page, the strip's Enter
starts the flights, the phone is turned in the middle of them (the picture follows and the run
goes on to the headless final page), and the strip's Space at the final prompt ends it.

Run: PYTHONPATH=tests /usr/bin/python3 tests/browser/test_touch.py --build-dir <desktop build>
    [--build single]"""

import os
import tempfile

import harness.browser
from harness.browser import Served, parse_args, program_name, require_built
from harness.checks import Checks, wait_until
from harness.headless import CanvasWatch, headless_pictures

args = parse_args()
PROBES = os.path.join(args.web_build_dir, "browser_probes")
HEADLESS_PAGES = os.path.join(args.build_dir, "tests", "browser", "headless_pages")
require_built(os.path.join(PROBES, program_name(args.build, "key_probe")),
              os.path.join(args.page_dir, program_name(args.build)), HEADLESS_PAGES)
check = Checks()

STRIP_KEYS = ["Enter", "Space", "Backspace", "Pause", "Full screen", "Keyboard"]


def phone(browser, width=390, height=844):
    browser.emulate_device(width, height, scale=3, mobile=True, touch=True, touch_points=5)


def centre(browser, selector):
    return browser.evaluate(f"(() => {{ const r = document.querySelector({selector!r})"
                            ".getBoundingClientRect(); return [r.x + r.width / 2, "
                            "r.y + r.height / 2]; })()")


def strip_button(name):
    return f"#key-strip button:nth-of-type({STRIP_KEYS.index(name) + 1})"


def touch(browser, *names, end=True):
    """Fingers down on the strip's buttons of those names (all at once), then up."""
    points = []
    for number, name in enumerate(names):
        x, y = centre(browser, strip_button(name))
        points.append({"x": x, "y": y, "id": number})
    browser.touch("touchStart", points)
    if end:
        browser.touch("touchEnd", [])


# ---- the key probe -------------------------------------------------------------------------
def readings(browser):
    return [line[4:] for line in browser.devtools.console_lines() if line.startswith("key ")]


def expect_readings(browser, before, expected, what):
    """Waits for the expected readings after the first `before`; a marker key (Tab, read as
    09) typed last shows that nothing else came in between."""
    browser.devtools.key("Tab", "Tab", key_code=9)
    wait_until(lambda: readings(browser)[before:][-1:] == ["09"], f"the marker after {what}",
               timeout=10, step=0.05)
    got = readings(browser)[before:-1]
    assert got == expected, f"{what}: the program read {got}, not {expected}"


def the_strip_is_there_with_named_buttons(browser):
    shown = browser.evaluate("!document.getElementById('key-strip').hidden")
    assert shown, "no key strip on a touch screen"
    for name in STRIP_KEYS:
        nodes = browser.accessible_nodes(name, role="button")
        assert len(nodes) == 1, f"{len(nodes)} buttons named {name!r}"
    strip = browser.evaluate("JSON.stringify(document.getElementById('key-strip')"
                             ".getBoundingClientRect())")
    picture = browser.evaluate("JSON.stringify(document.getElementById('screen')"
                               ".getBoundingClientRect())")
    assert not overlap(strip, picture), f"the strip {strip} covers the picture {picture}"


def overlap(a, b):
    import json
    a, b = json.loads(a), json.loads(b)
    return (a["left"] < b["right"] and b["left"] < a["right"] and
            a["top"] < b["bottom"] and b["top"] < a["bottom"])


def strip_keys_are_keys(browser):
    before = len(readings(browser))
    for name in ("Enter", "Space", "Backspace"):
        touch(browser, name)
    expect_readings(browser, before, ["0d", "20", "08"], "Enter, Space, Backspace")


def two_fingers_press_two_keys(browser):
    before = len(readings(browser))
    touch(browser, "Space", "Enter")
    expect_readings(browser, before, ["20", "0d"], "Space and Enter at once")


def pause_pauses(browser):
    """Pause holds the program; the next key only ends the pause, the one after it is read."""
    before = len(readings(browser))
    touch(browser, "Pause")
    touch(browser, "Enter")
    touch(browser, "Space")
    expect_readings(browser, before, ["20"], "Pause, Enter, Space")


def device_keyboard_types(browser):
    touch(browser, "Keyboard")
    focused = browser.evaluate("document.activeElement && document.activeElement.id")
    assert focused == "typing", f"the Keyboard key focused {focused!r}, not the typing field"
    before = len(readings(browser))
    # Letters, an umlaut the code page has, a sign it has not, a character of no key.
    browser.devtools.send("Input.insertText", text="a\u00d6\u20ac\U0001F600")
    # An accent typed in two steps: nothing until the composition ends, then the character.
    browser.devtools.send("Input.imeSetComposition", text="\u00b4", selectionStart=1,
                          selectionEnd=1)
    browser.devtools.send("Input.imeSetComposition", text="\u00e9", selectionStart=1,
                          selectionEnd=1)
    browser.devtools.send("Input.insertText", text="\u00e9")
    # A key "in process" as a phone's keyboard sends it before its text.
    browser.devtools.send("Input.dispatchKeyEvent", type="rawKeyDown", key="Unidentified", code="",
                          windowsVirtualKeyCode=229)
    browser.devtools.send("Input.dispatchKeyEvent", type="keyUp", key="Unidentified", code="",
                          windowsVirtualKeyCode=229)
    browser.devtools.send("Input.insertText", text="b")
    expect_readings(browser, before, ["61", "99", "82", "62"], "the device keyboard's text")
    value = browser.evaluate("document.getElementById('typing').value")
    assert value == "", f"the typing field keeps {value!r}"


def full_screen_key(browser):
    touch(browser, "Full screen")
    wait_until(lambda: browser.evaluate("document.fullscreenElement === "
                                        "document.getElementById('stage')"),
               "full screen after the strip's key", timeout=10, step=0.05)
    browser.devtools.key("Escape", "Escape", key_code=27)
    wait_until(lambda: browser.evaluate("document.fullscreenElement === null"),
               "full screen left with Escape", timeout=10, step=0.05)


# ---- the demonstration ---------------------------------------------------------------------
def title_by_touch(run):
    browser = run.browser
    browser.open(served.url + "index.html")
    wait_until(lambda: run.text_row_inked(7), "the title prompt", timeout=30, step=0.1)
    touch(browser, "Keyboard")
    browser.devtools.send("Input.insertText", text="abc")
    run.wait_for_picture(run.title, "title prompt after abc", timeout=20)


def strip_enter_starts_the_flights(run):
    touch(run.browser, "Enter")
    wait_until(lambda: not run.text_row_inked(1) and run.canvas(), "the title cleared after Enter",
               timeout=20, step=0.1)


def turned_in_the_middle(run):
    browser = run.browser
    wait_until(lambda: run.text_row_inked(4), "the first flight over", timeout=60, step=0.05)
    phone(browser, width=844, height=390)
    rect = wait_until(lambda: browser.evaluate(
        "(() => { const r = document.getElementById('screen').getBoundingClientRect(); "
        "return r.width > 390 ? [r.left, r.top, r.right, r.bottom] : null; })()"),
        "the picture fitted to the turned phone", timeout=10, step=0.05)
    left, top, right, bottom = rect
    assert left >= 0 and top >= 0 and right <= 844 and bottom <= 390, \
        f"the picture {rect} is not inside the turned phone's 844 x 390"


def strip_key_ends_at_the_final_prompt(run):
    run.wait_for_picture(run.final, "final prompt", timeout=240)
    touch(run.browser, "Space")
    wait_until(lambda: run.browser.evaluate("!document.getElementById('end-note').hidden"),
               "the end note after the strip's Space", timeout=10, step=0.05)
    assert run.canvas() == run.final, "the last picture changed at the end"


class Run(CanvasWatch):
    def __init__(self, browser, tmp):
        super().__init__(browser, args.build_dir, prefix="touch")
        self.browser = browser
        pictures = headless_pictures(HEADLESS_PAGES, tmp)
        self.title, self.final = pictures["title"], pictures["final"]


isolated = args.build == "threads"
with Served(PROBES, isolated=isolated) as probes, harness.browser.start("chromium") as browser:
    phone(browser)
    browser.open(probes.url + "key_probe.html")
    wait_until(lambda: "ready" in browser.devtools.console_lines(), "the key probe", timeout=30)
    check("a touch screen shows the strip, its buttons named, beside the picture",
          the_strip_is_there_with_named_buttons, browser)
    check("each strip key is the program's key", strip_keys_are_keys, browser)
    check("two fingers press two keys", two_fingers_press_two_keys, browser)
    check("the strip's Pause pauses the program", pause_pauses, browser)
    check("the device keyboard's text becomes the program's keys", device_keyboard_types,
          browser)
    check("the strip's full-screen key is Alt+Enter", full_screen_key, browser)

with tempfile.TemporaryDirectory() as tmp, Served(args.page_dir, isolated=isolated) as served, \
        harness.browser.start("chromium") as browser:
    phone(browser)
    run = Run(browser, tmp)
    check("abc from the device keyboard gives the headless title page", title_by_touch, run)
    check("the strip's Enter starts the flights", strip_enter_starts_the_flights, run)
    check("the phone turned in the middle: the picture follows", turned_in_the_middle, run)
    check("the strip's Space at the final prompt ends the program",
          strip_key_ends_at_the_final_prompt, run)
check.finish()
