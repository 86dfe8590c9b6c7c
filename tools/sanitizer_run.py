"""Runs a sanitizer build of the real program under Xvfb through the roads that end it: a
whole run ended by a key at the final prompt, a close through the window manager, and
Ctrl+Break. Each must end with exit code 0. Used by scripts/test on the AddressSanitizer +
UndefinedBehaviorSanitizer build, which aborts on a report (and scripts/test also looks for
report files), so a report fails the run. Timing is not judged here: the window tests of the
normal build do that, and a sanitizer build is several times slower."""

import argparse
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "window"))
from xsession import Running, XSession, close_and_wait, wait_exit  # noqa: E402

WHITE = b"\xff\xff\xff"


def row_has_ink(rgb, row):
    """Whether text row (1-based) of a 640-wide screenshot shows any white pixel."""
    start = (row - 1) * 16 * 640 * 3
    return WHITE in rgb[start:start + 16 * 640 * 3]


def wait_for_row(x, window, row, what, timeout):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if row_has_ink(x.screenshot(window)[2], row):
            return
        time.sleep(0.25)
    raise AssertionError(f"{what} did not appear within {timeout} s")


def title_prompt(x):
    """The program's window, once it shows the "? " prompt of the title screen (row 7)."""
    window = x.wait_for_window("Untitled", timeout=60)
    x.wait_for_size(window, (640, 480), timeout=30)
    wait_for_row(x, window, 7, "the title prompt", timeout=60)
    return window


def whole_run(x, program):
    with Running(x, [program]) as proc:
        window = title_prompt(x)
        x.key(window, "Return")
        wait_for_row(x, window, 30, "the final prompt", timeout=600)
        x.key(window, "space")
        return wait_exit(proc, 60)[0]


def close(x, program):
    with Running(x, [program]) as proc:
        return close_and_wait(x, proc, title_prompt(x), timeout=60)[0]


def ctrl_break(x, program):
    with Running(x, [program]) as proc:
        x.key(title_prompt(x), "ctrl+Pause")
        return wait_exit(proc, 60)[0]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    args = parser.parse_args()
    failed = 0
    for name, road in (("a whole run ended by a key at the final prompt", whole_run),
                       ("a close through the window manager", close),
                       ("Ctrl+Break", ctrl_break)):
        started = time.time()
        try:
            with XSession() as x:
                code = road(x, args.program)
            if code != 0:
                raise AssertionError(f"exit code {code}")
            print(f"PASS {name} ({time.time() - started:.0f} s)", flush=True)
        except Exception as error:
            failed += 1
            print(f"FAIL {name}: {error}", flush=True)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
