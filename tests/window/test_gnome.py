"""The program on GNOME's compositor: mutter as a headless Wayland compositor with one virtual
monitor, the program on the Xwayland display it starts. Start, keys (typed through the X test
extension into Xwayland), the full-screen cycle with the page shown exactly in each step, and
closing through the compositor.

Where mutter cannot run (not installed, no usable folder for X sockets, the compositor ending
at start-up) the test says why and is skipped (exit code 77).

Run: PYTHONPATH=tests python3 tests/window/test_gnome.py --build-dir <build folder>"""

import os
import time

from harness.checks import Checks, parse_args, skip, wait_until
from harness.xsession import (OutputLines, Running, SessionUnavailable, XSession, close_and_wait,
                              page_in_full_screen, title_prompt, wait_exit, wait_for_abc_echoed,
                              wait_for_picture, wait_until_no_window)

args = parse_args()
PROGRAM = os.path.join(args.build_dir, "trajectory")
PROBE = os.path.join(args.build_dir, "tests", "window", "window_probe")
SCREEN = (1280, 1024)
PAGE = (640, 480)
checks = Checks()

# After every case a key of its own: what arrives before it is the case's whole answer.
MARKER, MARKER_PAIR = "z", "7a 2c"
# (name, xdotool keys, the stored pairs "character scan" in hexadecimal): a few of
# test_keys' rows, none that the compositor keeps for itself.
KEY_CASES = [
    ("a", ["a"], ["61 1e"]),
    ("Shift+A", ["shift+a"], ["41 1e"]),
    ("Ctrl+A", ["ctrl+a"], ["01 1e"]),
    ("Alt+1", ["alt+1"], ["00 78"]),
    ("Return", ["Return"], ["0d 1c"]),
    ("Ctrl+BackSpace", ["ctrl+BackSpace"], ["7f 0e"]),
    ("F1", ["F1"], ["00 3b"]),
    ("Up", ["Up"], ["00 48"]),
    ("a, Shift+Tab, b typed quickly", ["a", "shift+Tab", "b"], ["61 1e", "00 0f", "62 30"]),
]

# The steps of Alt+Enter: (name, square pixels, smoothed).
FULL_SCREEN_STEPS = [("stretched", False, False), ("stretched and smoothed", False, True),
                     ("square pixels", True, False), ("square pixels and smoothed", True, True)]


def check(name, function, x):
    checks(name, function, x)
    # The next check starts its program only once this one's window has gone.
    wait_until_no_window(x, "Untitled")



def start_and_close(x):
    with Running(x, [PROGRAM]) as proc:
        window = title_prompt(x, PAGE)
        code, _ = close_and_wait(x, proc, window)
        assert code == 0, f"exit code {code} after the close"


def typed_line_starts_the_flights(x):
    with Running(x, [PROGRAM]) as proc:
        window = title_prompt(x, PAGE)
        x.type_text(window, "abc")
        wait_for_abc_echoed(x, window)
        x.key(window, "Return")
        wait_until(lambda: not any(x.screenshot(window)[2][:16 * PAGE[0] * 3]),
                   "the flights to start (the title cleared)", timeout=10, step=0.05)
        # Alt+F4 ends the program. Typed to whatever has the focus, not to the window: xdotool
        # sends a key to a window that no longer has the focus as an event of its own, so once
        # the program has ended on the press, the releases would never reach the server, and
        # Alt and F4 would stay down (repeating) for every program after it in this session.
        x.activate(window)
        x.key_focused("alt+F4")
        code, _ = wait_exit(proc, 5)
        assert code == 0, f"exit code {code} after Alt+F4"


def keys_reach_the_key_buffer(x):
    failures = []
    with Running(x, [PROBE, "keys"]) as proc:
        output = OutputLines(proc)
        output.wait_for("ready")
        window = x.wait_for_window("Untitled")
        x.activate(window)
        seen = len(output.lines)
        for name, keys, wanted in KEY_CASES:
            x.run(["xdotool", "key", "--delay", "1", *keys, MARKER])
            end = output.wait_for(f"key {MARKER_PAIR}", seen)
            got = [line[4:] for line in output.lines[seen:end] if line.startswith("key ")]
            seen = end + 1
            if got != wanted:
                failures.append(f"{name}: {got}, wanted {wanted}")
        code, _ = close_and_wait(x, proc, window)
        if code != 0:
            failures.append(f"exit code {code} after the close")
    assert not failures, "; ".join(failures)


def full_screen_cycle_shows_the_page(x):
    path = os.path.join(x.tmp, "page.rgb")
    with Running(x, [PROBE, "picture", path]) as proc:
        window = x.wait_for_window("Untitled")
        x.wait_for_size(window, PAGE, timeout=10)
        wait_until(lambda: os.path.exists(path), "the probe's page")
        with open(path, "rb") as f:
            page = f.read()
        wait_for_picture(x, window, page, "the window", None)
        for name, square, smooth in FULL_SCREEN_STEPS:
            x.key(window, "alt+Return")
            x.wait_for_size(window, SCREEN, timeout=5)
            expected, mask = page_in_full_screen(page, PAGE, SCREEN, square, smooth)
            wait_for_picture(x, window, expected, f"full screen, {name}", mask)
        x.key(window, "alt+Return")
        x.wait_for_size(window, PAGE, timeout=5)
        wait_for_picture(x, window, page, "back in the window", None)
        code, _ = close_and_wait(x, proc, window)
        assert code == 0, f"exit code {code} after the close"




def main():
    started = time.time()
    try:
        x = XSession(SCREEN[0], SCREEN[1], window_manager="mutter")
    except SessionUnavailable as reason:
        skip(f"GNOME's compositor cannot run here: {reason}")
    with x:
        print(f"  mutter with Xwayland on {x.display} ready after "
              f"{time.time() - started:.1f} s", flush=True)
        check("start at the title prompt and close", start_and_close, x)
        check("'abc' and Enter start the flights, Alt+F4 ends", typed_line_starts_the_flights, x)
        check("keys reach the key buffer", keys_reach_the_key_buffer, x)
        check("the full-screen cycle shows the page in each step",
              full_screen_cycle_shows_the_page, x)
    checks.finish()


main()
