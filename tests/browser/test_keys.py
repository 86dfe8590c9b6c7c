"""Keys typed into the page in headless Chromium, read back through the page: the key probe
(tests/browser/key_probe.cpp) runs the browser's platform and window layer and prints every
key the program reads to the console. Keys arrive as the browser's own input events
(DevTools Input.dispatchKeyEvent): the physical key (code), what the layout made of it (key)
and the text it types.

Also: held keys let go when the page is left, Alt+Enter's full-screen cycle through the
browser's full-screen API (and Escape, which the browser keeps there), Ctrl+Break.

A German layout: the browser composes the characters, so the events are those a German
keyboard sends (the key right of L types ö, a dead acute then e types é, AltGr+Q types @).

Run: PYTHONPATH=tests /usr/bin/python3 tests/browser/test_keys.py --build-dir <desktop build>"""

import os

import harness.browser
from harness.browser import Served, parse_args, program_name, require_built
from harness.checks import Checks, wait_until

args = parse_args()
PROBES = os.path.join(args.web_build_dir, "browser_probes")
require_built(os.path.join(PROBES, program_name(args.build, "key_probe")))
check = Checks()

# Windows virtual key codes, which some keys' default actions look at.
VK = {"Backspace": 8, "Tab": 9, "Enter": 13, "ShiftLeft": 16, "ControlLeft": 17, "AltLeft": 18,
      "Pause": 19, "ArrowLeft": 37, "ArrowUp": 38, "ArrowRight": 39, "ArrowDown": 40,
      "F11": 122, "AltRight": 225}

# name, [(code, key, text)...] pressed in order and released in reverse, the modifiers the
# events carry, and what the program reads (its bytes in hexadecimal; several keys, several
# readings).
US = [
    ("letter", [("KeyQ", "q", "q")], [], ["71"]),
    ("capital with Shift", [("ShiftLeft", "Shift", None), ("KeyQ", "Q", "Q")], ["Shift"],
     ["51"]),
    ("digit", [("Digit7", "7", "7")], [], ["37"]),
    ("Backspace", [("Backspace", "Backspace", None)], [], ["08"]),
    ("Tab", [("Tab", "Tab", None)], [], ["09"]),
    ("Shift+Tab", [("ShiftLeft", "Shift", None), ("Tab", "Tab", None)], ["Shift"], ["00 0f"]),
    ("Enter", [("Enter", "Enter", "\r")], [], ["0d"]),
    ("Ctrl+A", [("ControlLeft", "Control", None), ("KeyA", "a", None)], ["Control"], ["01"]),
    ("Alt+A", [("AltLeft", "Alt", None), ("KeyA", "a", None)], ["Alt"], ["00 1e"]),
    ("Up", [("ArrowUp", "ArrowUp", None)], [], ["00 48"]),
    ("Down", [("ArrowDown", "ArrowDown", None)], [], ["00 50"]),
    ("Left", [("ArrowLeft", "ArrowLeft", None)], [], ["00 4b"]),
    ("Right", [("ArrowRight", "ArrowRight", None)], [], ["00 4d"]),
    ("F11", [("F11", "F11", None)], [], ["00 85"]),
    ("keypad 7 with Num Lock off is Home", [("Numpad7", "Home", None)], [], ["00 47"]),
]
GERMAN = [
    ("ä", [("Quote", "ä", "ä")], [], ["84"]),
    ("ö", [("Semicolon", "ö", "ö")], [], ["94"]),
    ("ü", [("BracketLeft", "ü", "ü")], [], ["81"]),
    ("Ä with Shift", [("ShiftLeft", "Shift", None), ("Quote", "Ä", "Ä")], ["Shift"], ["8e"]),
    ("ß", [("Minus", "ß", "ß")], [], ["e1"]),
    ("z where the US layout has y", [("KeyY", "z", "z")], [], ["7a"]),
    ("Alt+Z counts by the physical key", [("AltLeft", "Alt", None), ("KeyY", "z", None)],
     ["Alt"], ["00 15"]),
    ("AltGr+Q types @", [("AltRight", "AltGraph", None), ("KeyQ", "@", "@")], [], ["40"]),
    ("a dead acute, then e", [("Equal", "Dead", None)], [], []),
    ("... types é", [("KeyE", "é", "é")], [], ["82"]),
    ("€ has no glyph: nothing", [("AltRight", "AltGraph", None), ("KeyE", "€", "€")], [], []),
]


def readings(browser):
    return [line[4:] for line in browser.devtools.console_lines() if line.startswith("key ")]


def press(browser, keys, modifiers):
    for code, key, text in keys:
        browser.devtools.key(code, key, text=text, modifiers=modifiers, key_code=VK.get(code, 0),
                             up=False)
    for code, key, _ in reversed(keys):
        browser.devtools.key(code, key, modifiers=modifiers, key_code=VK.get(code, 0), down=False)


def typed_keys_read_back(browser, table):
    # A marker key after each case: a case that reads nothing is seen to read nothing, and a
    # case's readings are never mixed up with the next one's.
    failures = []
    for name, keys, modifiers, expected in table:
        before = len(readings(browser))
        press(browser, keys, modifiers)
        press(browser, [("Digit0", "0", "0")], [])
        got = wait_until(lambda: readings(browser)[before:] if len(readings(browser)) > before and
                         readings(browser)[-1] == "30" else None, f"{name} read back")
        if got[:-1] != expected:
            failures.append(f"{name}: read {got[:-1]}, expected {expected}")
    assert not failures, "; ".join(failures)


def tab_read_back(browser):
    before = len(readings(browser))
    browser.devtools.key("Tab", "Tab", key_code=9)
    return wait_until(lambda: readings(browser)[before:], "Tab read back")


def another_tab_releases_held_keys(browser):
    """Shift held while the user switches to another tab: its release goes there, and Tab typed
    once the page is back must be a plain Tab, not Shift+Tab. (Headless Chromium has no window
    focus to take away; a tab switch hides the page, and in a browser with a window also takes
    its focus.)"""
    browser.devtools.key("ShiftLeft", "Shift", modifiers=["Shift"], key_code=16, up=False)
    other = browser.devtools.send("Target.createTarget", url="about:blank")["targetId"]
    wait_until(lambda: browser.evaluate("document.visibilityState") == "hidden",
               "the page hidden behind the other tab")
    browser.devtools.send("Target.closeTarget", targetId=other)
    browser.devtools.send("Page.bringToFront")
    wait_until(lambda: browser.evaluate("document.visibilityState") == "visible",
               "the page shown again")
    got = tab_read_back(browser)
    assert got == ["09"], f"Tab after the tab switch read {got}"


def blur_releases_held_keys(browser):
    """The page's blur handler, reached by the event a browser sends when its window loses the
    focus (dispatched here, since headless Chromium has no such window)."""
    browser.devtools.key("ShiftLeft", "Shift", modifiers=["Shift"], key_code=16, up=False)
    browser.evaluate("window.dispatchEvent(new FocusEvent('blur'))")
    got = tab_read_back(browser)
    assert got == ["09"], f"Tab after the blur read {got}"


FULL_SCREEN = """[document.fullscreenElement ? document.fullscreenElement.id : null,
                  document.getElementById('stage').className]"""


def alt_enter(browser):
    press(browser, [("AltLeft", "Alt", None), ("Enter", "Enter", "\r")], ["Alt"])


def alt_enter_steps_through_full_screen(browser):
    """Alt+Enter: stretched, stretched and smoothed, square pixels, square pixels and smoothed,
    windowed again, through the browser's full-screen API; no key is stored. Escape, which the
    browser keeps in full screen, leaves it, and the cycle starts again from the window."""
    before = len(readings(browser))
    steps = [["stage", "stretched"], ["stage", "stretched smooth"], ["stage", "square-pixels"],
             ["stage", "square-pixels smooth"], [None, ""]]
    for step in steps:
        alt_enter(browser)
        wait_until(lambda: browser.evaluate(FULL_SCREEN) == step, f"full screen {step}")
    alt_enter(browser)
    wait_until(lambda: browser.evaluate(FULL_SCREEN)[0] == "stage", "full screen again")
    browser.devtools.key("Escape", "Escape", key_code=27)
    wait_until(lambda: browser.evaluate(FULL_SCREEN) == [None, ""], "full screen left")
    alt_enter(browser)
    wait_until(lambda: browser.evaluate(FULL_SCREEN) == ["stage", "stretched"],
               "the cycle from its start")
    for _ in range(4):
        alt_enter(browser)
    wait_until(lambda: browser.evaluate(FULL_SCREEN) == [None, ""], "windowed at the end")
    press(browser, [("Digit0", "0", "0")], [])
    got = wait_until(lambda: readings(browser)[before:], "the marker key")
    assert got == ["30"], f"Alt+Enter or Escape reached the program as keys: {got}"


def ctrl_break_ends_the_program(browser):
    press(browser, [("ControlLeft", "Control", None), ("Pause", "Pause", None)], ["Control"])
    wait_until(lambda: browser.evaluate("!document.getElementById('end-note').hidden"),
               "the end note after Ctrl+Break")
    note = browser.evaluate("document.getElementById('end-note').innerText")
    assert "The program has ended." in note, note


with Served(PROBES, isolated=args.build == "threads") as served, \
        harness.browser.start("chromium") as browser:
    browser.open(served.url + "key_probe.html")
    running = browser.evaluate("document.documentElement.dataset.build")
    assert running == args.build, f"the page runs the build {running!r}, not {args.build!r}"
    wait_until(lambda: "ready" in browser.devtools.console_lines(), "the key probe", timeout=30)
    check("US keys read back as the program's key codes", typed_keys_read_back, browser, US)
    check("German keys read back through the code page", typed_keys_read_back, browser, GERMAN)
    check("a tab switch releases every held key", another_tab_releases_held_keys, browser)
    check("focus loss releases every held key", blur_releases_held_keys, browser)
    check("Alt+Enter steps through full screen; Escape leaves it",
          alt_enter_steps_through_full_screen, browser)
    check("Ctrl+Break ends the program with the end note", ctrl_break_ends_the_program, browser)
check.finish()
