"""Partial presentation: the window takes only what changes, and still always shows the page.

The animation probe (animation_probe.cpp) animates like the demonstration and stops changing its
page at moments its seed chooses; each time, once the picture has settled, the window's picture
must equal the page: in the window and in each step of the full-screen cycle (Alt+Enter pressed
in the middle of the animation), after the window was covered and uncovered, resized, or the
program held by Pause while a picture was drawn (shown once the pause ends), and in a window a
tiling window manager made larger than the picture (the picture 1:1 at its top-left corner).
And while the marker flies, the X server's damage reports show each drawing covering a small
part of the window (damage_area.cpp), windowed and in full screen. Under openbox by default,
or --window-manager icewm; the tiling case (i3) only in the default run.

Run: PYTHONPATH=tests python3 tests/window/test_damage.py --build-dir <build folder>
    [--window-manager icewm]"""

import os
import random
import subprocess
import time

from harness.checks import Checks, parse_args, wait_until
from harness.images import count_differences, write_png
from harness.xsession import OutputLines, Running, XSession, page_in_full_screen

args = parse_args()
PROBE = os.path.join(args.build_dir, "tests", "window", "animation_probe")
DRAW_COUNTER = os.path.join(args.build_dir, "tests", "window", "draw_counter")
DAMAGE_AREA = os.path.join(args.build_dir, "tests", "window", "damage_area")
SCREEN = (1280, 1024)
SETTLE_S = 10  # longest wait for the window to show a page, on a loaded machine
check = Checks()
rng = random.Random(int(os.environ.get("DAMAGE_SEED", "21")))

# The steps of Alt+Enter: (name, square pixels, smoothed).
FULL_SCREEN_STEPS = [("stretched", False, False), ("stretched and smoothed", False, True),
                     ("square pixels", True, False), ("square pixels and smoothed", True, True)]


class Probe:
    """The running probe: its window, its output, and the page it stands at."""

    def __init__(self, x):
        self.x = x
        self.page_path = os.path.join(x.tmp, "page.rgb")
        self.run = Running(x, [PROBE, self.page_path, str(rng.randrange(1 << 30))],
                           stdin=subprocess.PIPE)
        self.proc = self.run.__enter__()
        self.output = OutputLines(self.proc)
        self.window = x.wait_for_window("Untitled")
        self.stills = 0
        self.page = None
        self.page_size = None
        self.next_still()

    def next_still(self):
        """Waits for the probe's next still page and reads it."""
        self.stills += 1
        index = wait_for_line_starting(self.output, f"still {self.stills} ", timeout=60)
        _, _, width, height = self.output.lines[index].split()
        self.page_size = (int(width), int(height))
        with open(self.page_path, "rb") as f:
            self.page = f.read()

    def command(self, line):
        self.proc.stdin.write(f"{line}\n".encode())
        self.proc.stdin.flush()

    def go(self, bursts=1):
        """The next burst, or that many before the next stop."""
        self.command(f"go {bursts}")

    def end(self):
        self.run.__exit__(None, None, None)


def wait_for_line_starting(output, prefix, timeout):
    """The index of the first line of output (OutputLines) that starts with prefix."""
    def found():
        with output.changed:
            return next((index + 1 for index, line in enumerate(output.lines)
                         if line.startswith(prefix)), None)

    return wait_until(found, f"a line starting {prefix!r}", timeout=timeout, step=0.01) - 1


def expected_picture(probe, window_size, full_screen):
    """(expected rgb, mask or None) of the window for the probe's page."""
    if full_screen is not None:
        _, square, smooth = full_screen
        return page_in_full_screen(probe.page, probe.page_size, window_size, square, smooth)
    # In a window the picture sits 1:1 at the top-left corner; a larger window is black
    # beyond it, a smaller one cuts it off.
    page_width, page_height = probe.page_size
    width, height = window_size
    rows = []
    for y in range(height):
        if y < page_height:
            row = probe.page[y * page_width * 3:(y * page_width + min(width, page_width)) * 3]
            rows.append(row + b"\0" * (3 * max(0, width - page_width)))
        else:
            rows.append(b"\0" * (3 * width))
    return b"".join(rows), None


def assert_shows_page(probe, what, full_screen=None, window_size=None):
    """Waits until the window shows the probe's page (in this full-screen step, if given)."""
    x = probe.x
    if window_size is None:
        window_size = SCREEN if full_screen is not None else probe.page_size
        x.wait_for_size(probe.window, window_size, timeout=SETTLE_S)
    expected, mask = expected_picture(probe, window_size, full_screen)
    last = [None]

    def shown():
        last[0] = x.screenshot(probe.window)
        return (last[0][0], last[0][1]) == window_size and count_differences(
            last[0][2], expected, mask) == 0

    try:
        wait_until(shown, "", timeout=SETTLE_S, step=0.05)
    except AssertionError:
        width, height, rgb = last[0]
        differing = count_differences(rgb, expected, mask) if (width, height) == window_size \
            else "all"
        # The pictures are kept for whoever looks into a failure.
        kept = os.path.join(args.build_dir, "tests", "window", "test_damage_failure")
        os.makedirs(kept, exist_ok=True)
        write_png(os.path.join(kept, "window.png"), width, height, rgb)
        write_png(os.path.join(kept, "expected.png"), *window_size, expected)
        raise AssertionError(f"{what}, still {probe.stills}: the window ({width} x {height}) "
                             f"differs from the page in {differing} pixels (both pictures in "
                             f"{kept})") from None


def random_moment():
    """Somewhere in the middle of a burst, which lasts from 20 ms to half a second."""
    time.sleep(rng.uniform(0.0, 0.25))


def windowed_stills(probe, count, what):
    for _ in range(count):
        assert_shows_page(probe, what)
        probe.go()
        probe.next_still()
    assert_shows_page(probe, what)


def animation_equals_the_page_at_every_stop():
    with XSession(*SCREEN, window_manager=args.window_manager) as x:
        probe = Probe(x)
        try:
            windowed_stills(probe, 12, "in the window")
        finally:
            probe.end()


def every_full_screen_step_equals_the_page():
    with XSession(*SCREEN, window_manager=args.window_manager) as x:
        probe = Probe(x)
        try:
            assert_shows_page(probe, "in the window")
            for step in FULL_SCREEN_STEPS + [("back in the window", None, None)]:
                # Alt+Enter in the middle of a burst.
                probe.go()
                random_moment()
                x.key(probe.window, "alt+Return")
                probe.next_still()
                full_screen = step if step[1] is not None else None
                for _ in range(3):
                    assert_shows_page(probe, step[0], full_screen)
                    probe.go()
                    probe.next_still()
                assert_shows_page(probe, step[0], full_screen)
        finally:
            probe.end()


def covered_resized_and_paused_windows_come_back_to_the_page():
    with XSession(*SCREEN, window_manager=args.window_manager) as x:
        probe = Probe(x)
        try:
            assert_shows_page(probe, "at the start")
            for attempt in range(3):
                # Another window over the program's in the middle of a burst, gone in the
                # middle of the next: the server fills what it uncovers, the program must draw
                # it again.
                probe.go()
                random_moment()
                cover = x.start(["xlogo", "-title", "cover", "-geometry", "1200x1000+0+0"])
                try:
                    x.wait_for_window("cover")
                    probe.next_still()
                    probe.go()
                    random_moment()
                finally:
                    cover.kill()
                    cover.wait()
                probe.next_still()
                assert_shows_page(probe, f"uncovered ({attempt + 1})")

                # A resize in the middle of a burst: the window snaps back to the picture's
                # size.
                probe.go()
                random_moment()
                x.resize_window(probe.window, 800, 600)
                probe.next_still()
                assert_shows_page(probe, f"resized and back ({attempt + 1})")

            # Pause while the page stands still; a picture drawn meanwhile is not shown until
            # the pause ends.
            x.key(probe.window, "Pause")
            held = x.screenshot(probe.window)[2]
            probe.command("paint")
            probe.output.wait_for("painted", timeout=10)
            with open(probe.page_path, "rb") as f:
                painted = f.read()
            out = x.run([DRAW_COUNTER, str(probe.window), "1"])
            assert "draws 0" in out, f"the paused window was drawn: {out.split()[-2:]}"
            assert x.screenshot(probe.window)[2] == held, "the paused window changed"
            x.key(probe.window, "space")
            probe.page = painted
            assert_shows_page(probe, "the picture drawn while paused, after the pause")
            windowed_stills(probe, 2, "after the pause")
        finally:
            probe.end()


def only_what_changes_is_drawn():
    """While the marker flies, each drawing the X server reports covers a small part of the
    window: a few hundred pixels a frame, scaled in full screen, not the whole window."""
    with XSession(*SCREEN, window_manager=args.window_manager) as x:
        probe = Probe(x)
        try:
            assert_shows_page(probe, "in the window")
            for what, full_screen in (("in the window", None),
                                      ("in full screen", FULL_SCREEN_STEPS[0])):
                if full_screen is not None:
                    x.key(probe.window, "alt+Return")
                    x.wait_for_size(probe.window, SCREEN, timeout=SETTLE_S)
                probe.go(100000)  # on and on, until told otherwise
                out = x.run([DAMAGE_AREA, str(probe.window), "2"]).split()
                drawings, median = int(out[1]), int(out[3])
                width, height = x.window_size(probe.window)
                print(f"  {what}: {drawings} drawings in 2 s, the median one {median} pixels "
                      f"of {width * height}", flush=True)
                assert drawings >= 10, f"{what}: only {drawings} drawings while animating"
                assert median * 50 <= width * height, (
                    f"{what}: the median drawing covers {median} of {width * height} pixels")
                probe.go(1)
                probe.next_still()
                assert_shows_page(probe, what, full_screen)
        finally:
            probe.end()


def a_larger_tile_shows_the_page_at_its_corner():
    """i3 gives the window its tile, larger than the picture, and refuses the picture's size:
    the picture stays 1:1 at the top-left corner with black beyond it."""
    with XSession(*SCREEN, window_manager="i3") as x:
        probe = Probe(x)
        try:
            for _ in range(6):
                size = x.window_size(probe.window)
                assert_shows_page(probe, f"in a {size[0]} x {size[1]} tile", window_size=size)
                probe.go()
                probe.next_still()
        finally:
            probe.end()


check("the window equals the page at every stop of the animation",
      animation_equals_the_page_at_every_stop)
check("each full-screen step, entered while animating, equals the page",
      every_full_screen_step_equals_the_page)
check("covered, resized and paused windows come back to the page",
      covered_resized_and_paused_windows_come_back_to_the_page)
check("while the marker flies only what changes is drawn", only_what_changes_is_drawn)
if args.window_manager == "openbox":
    check("a tile larger than the picture shows it 1:1 at its corner",
          a_larger_tile_shows_the_page_at_its_corner)
check.finish()
