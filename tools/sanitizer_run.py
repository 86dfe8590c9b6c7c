"""Runs a sanitizer build of the real program under Xvfb through the roads that end it, with
the keys that make its threads meet in the middle of a frame:
- a whole run: the full-screen cycle (Alt+Enter through every step and back) and Pause while
  the animation runs, then a key at the final prompt;
- a close through the window manager while the animation runs;
- Ctrl+Break at the title.
Each must end with exit code 0. scripts/test runs it on the AddressSanitizer +
UndefinedBehaviorSanitizer build, which aborts on a report, and on the ThreadSanitizer build,
whose reports change the exit code. With --reports, the sanitizer writes its reports into that
folder (log_path); any file there fails the run and is printed. Timing is not judged here: the
window tests of the normal build do that, and a sanitizer build is several times slower."""

import argparse
import os
import sys
import time

from harness.checks import wait_until
from harness.xsession import Running, XSession, close_and_wait, wait_exit

WHITE = b"\xff\xff\xff"
SCREEN = (1280, 1024)
FULL_SCREEN_STEPS = 4  # stretched, smoothed, square, square and smoothed; the next is back


def row_has_ink(rgb, row):
    """Whether text row (1-based) of a 640-wide screenshot shows any white pixel."""
    start = (row - 1) * 16 * 640 * 3
    return WHITE in rgb[start:start + 16 * 640 * 3]


def wait_for_row(x, window, row, what, timeout):
    wait_until(lambda: row_has_ink(x.screenshot(window)[2], row), what, timeout, step=0.25)


def title_prompt(x):
    """The program's window, once it shows the "? " prompt of the title screen (row 7)."""
    window = x.wait_for_window("Untitled", timeout=60)
    x.wait_for_size(window, (640, 480), timeout=30)
    wait_for_row(x, window, 7, "the title prompt", timeout=60)
    return window


def start_animation(x, window):
    """Enter at the title, and back once the picture moves."""
    before = x.screenshot(window)[2]
    x.key(window, "Return")
    wait_until(lambda: x.screenshot(window)[2] != before, "the animation to run", 60, 0.1)


def full_screen_cycle(x, window):
    """Every full-screen step and back to the window, each Alt+Enter once the step before is
    in place, while the animation goes on."""
    for _ in range(FULL_SCREEN_STEPS):
        x.key(window, "alt+Return")
        x.wait_for_size(window, SCREEN, timeout=30)
        shot = x.screenshot(window)[2]
        wait_until(lambda: x.screenshot(window)[2] != shot, "the animation in full screen", 60,
                   0.1)
    x.key(window, "alt+Return")
    x.wait_for_size(window, (640, 480), timeout=30)


def pause_and_go_on(x, window):
    """Pause holds the program; the next key lets it go on (and is not stored)."""
    x.key(window, "Pause")
    held = [None]

    def still():
        shot = x.screenshot(window)[2]
        same = shot == held[0]
        held[0] = shot
        return same

    wait_until(still, "the picture held by Pause", 60, 0.25)
    x.key(window, "x")
    wait_until(lambda: x.screenshot(window)[2] != held[0], "the animation to go on", 60, 0.1)


def whole_run(x, program):
    with Running(x, [program]) as proc:
        window = title_prompt(x)
        start_animation(x, window)
        full_screen_cycle(x, window)
        pause_and_go_on(x, window)
        wait_for_row(x, window, 30, "the final prompt", timeout=600)
        x.key(window, "space")
        return wait_exit(proc, 60)[0]


def close_in_the_animation(x, program):
    with Running(x, [program]) as proc:
        window = title_prompt(x)
        start_animation(x, window)
        return close_and_wait(x, proc, window, timeout=60)[0]


def ctrl_break(x, program):
    with Running(x, [program]) as proc:
        x.key(title_prompt(x), "ctrl+Pause")
        return wait_exit(proc, 60)[0]


def reports_in(folder):
    """The sanitizer's report files in folder, each as (name, text)."""
    if folder is None or not os.path.isdir(folder):
        return []
    found = []
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), errors="replace") as f:
            found.append((name, f.read()))
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--reports", help="the folder the sanitizer's log_path writes into")
    args = parser.parse_args()
    if args.reports:
        os.makedirs(args.reports, exist_ok=True)
        for name, _ in reports_in(args.reports):
            os.remove(os.path.join(args.reports, name))
    failed = 0
    for name, road in (("a whole run with the full-screen cycle and Pause, ended by a key at "
                        "the final prompt", whole_run),
                       ("a close through the window manager during the animation",
                        close_in_the_animation),
                       ("Ctrl+Break at the title", ctrl_break)):
        started = time.time()
        try:
            with XSession(*SCREEN) as x:
                code = road(x, args.program)
            reports = reports_in(args.reports)
            for file_name, text in reports:
                print(f"--- {file_name}\n{text}", flush=True)
                os.remove(os.path.join(args.reports, file_name))
            if reports:
                raise AssertionError(f"{len(reports)} report file(s), exit code {code}")
            if code != 0:
                raise AssertionError(f"exit code {code}")
            print(f"PASS {name} ({time.time() - started:.0f} s)", flush=True)
        except Exception as error:
            failed += 1
            print(f"FAIL {name}: {error}", flush=True)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
