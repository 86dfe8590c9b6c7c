"""On a bare X server, with no window manager: the window places itself exactly on the screen,
in the window and in full screen, takes the input focus itself so that keys reach the program,
and shows exactly the page, in each step of the full-screen cycle too.

Run: PYTHONPATH=tests python3 tests/window/test_no_window_manager.py --build-dir <build folder>"""

import os

from harness.checks import Checks, parse_args, wait_until
from harness.xsession import (OutputLines, Running, WHITE, XSession, page_in_full_screen,
                              text_cell, wait_exit, wait_for_abc_echoed, wait_for_picture)

args = parse_args()
PROBE = os.path.join(args.build_dir, "tests", "window", "window_probe")
PROGRAM = os.path.join(args.build_dir, "trajectory")
SCREEN = (1280, 1024)
PAGE = (640, 480)
check = Checks()

# The steps of Alt+Enter: (name, square pixels, smoothed).
FULL_SCREEN_STEPS = [("stretched", False, False), ("stretched and smoothed", False, True),
                     ("square pixels", True, False), ("square pixels and smoothed", True, True)]



def bare_session():
    x = XSession(SCREEN[0], SCREEN[1], window_manager="none")
    # The pointer in the corner away from the window: the server's focus starts as
    # PointerRoot, which hands keys to whatever window lies under the pointer, so a window
    # beneath it would get keys without ever taking the focus.
    x.run(["xdotool", "mousemove", str(SCREEN[0] - 1), str(SCREEN[1] - 1)])
    return x


def wait_for_place(x, window, size, what):
    """Waits until the window is size at the screen's top-left corner."""
    wanted = (0, 0) + size
    last = [None]

    def placed():
        last[0] = x.window_geometry(window)
        return last[0] == wanted

    try:
        wait_until(placed, "", timeout=5)
    except AssertionError:
        raise AssertionError(f"{what}: the window is {last[0][2]} x {last[0][3]} at "
                             f"({last[0][0]}, {last[0][1]}), wanted {size[0]} x {size[1]} at "
                             "(0, 0)") from None




def ends_with_ctrl_break(x, window, proc):
    # Typed to whatever has the focus, not to the window: xdotool sends a key to a window that
    # no longer has the focus as an event of its own, so the releases of a key that ended the
    # program would never reach the server.
    x.activate(window)
    x.key_focused("ctrl+Pause")
    code, _ = wait_exit(proc, 5)
    assert code == 0, f"exit code {code} after Ctrl+Break"


def read(path):
    with open(path, "rb") as f:
        return f.read()


def probe_page_in_window_and_full_screen():
    """The probe's test picture, then 'abc' typed into it: the screenshot is the page, exactly,
    in the window, in each full-screen step and back in the window."""
    with bare_session() as x:
        path = os.path.join(x.tmp, "page.rgb")
        with Running(x, [PROBE, "typing", path]) as proc:
            output = OutputLines(proc)
            window = x.wait_for_window("Untitled")
            x.wait_for_size(window, PAGE)
            output.wait_for("page 0")
            wait_for_place(x, window, PAGE, "the window")
            wait_for_picture(x, window, read(path), "the window at start")

            x.activate(window)  # no one gives the focus: the window must have taken it
            x.run(["xdotool", "type", "--delay", "30", "abc"])
            output.wait_for("page 3")
            page = read(path)
            wait_for_picture(x, window, page, "the window after 'abc'")

            for name, square, smooth in FULL_SCREEN_STEPS:
                x.key(window, "alt+Return")
                wait_for_place(x, window, SCREEN, f"full screen, {name}")
                expected, mask = page_in_full_screen(page, PAGE, SCREEN, square, smooth)
                wait_for_picture(x, window, expected, f"full screen, {name}", mask)
            x.key(window, "alt+Return")
            wait_for_place(x, window, PAGE, "back in the window")
            wait_for_picture(x, window, page, "back in the window")

            ends_with_ctrl_break(x, window, proc)


def program_takes_keys_and_starts_the_flights():
    """The real program: its title prompt on the screen's corner, 'abc' echoed where the
    prompt's cursor was, Enter starts the flights, Ctrl+Break ends it with 0."""
    with bare_session() as x, Running(x, [PROGRAM]) as proc:
        window = x.wait_for_window("Untitled")
        x.wait_for_size(window, PAGE)
        wait_for_place(x, window, PAGE, "the window")
        # Row 7: "? " and the line editor's cursor after it.
        wait_until(lambda: WHITE in text_cell(x.screenshot(window)[2], 3, 7),
                   "the title prompt's cursor")
        x.activate(window)
        x.run(["xdotool", "type", "--delay", "30", "abc"])
        wait_for_abc_echoed(x, window)
        x.key(window, "Return")
        # The flights clear the title: its first row goes.
        wait_until(lambda: not any(x.screenshot(window)[2][:16 * PAGE[0] * 3]),
                   "the flights to start (the title cleared)", timeout=10, step=0.05)
        ends_with_ctrl_break(x, window, proc)


check("the probe's page, exactly, in the window and each full-screen step",
      probe_page_in_window_and_full_screen)
check("the program takes keys and starts the flights", program_takes_keys_and_starts_the_flights)

check.finish()
