"""The window draws only when there is something new, and still always shows the right
picture: uncovered after another window lay over it, after a resize, through the full-screen
cycle, while paused; and while nothing changes it is hardly drawn at all (counted through the
X server's damage reports by draw_counter, not timed).

Run: PYTHONPATH=tests python3 tests/window/test_presentation.py --build-dir <build folder>"""

import os
import time

from harness.checks import Checks, parse_args, wait_until
from harness.xsession import Running, XSession, close_and_wait, settled, title_prompt

args = parse_args()
PROGRAM = os.path.join(args.build_dir, "trajectory")
DRAW_COUNTER = os.path.join(args.build_dir, "tests", "window", "draw_counter")
SCREEN = (1280, 1024)
check = Checks()



def colours(rgb):
    return {rgb[i:i + 3] for i in range(0, len(rgb), 3)}


def uncovered_window_shows_its_picture_again():
    with XSession() as x, Running(x, [PROGRAM]) as proc:
        window = title_prompt(x)
        before = settled(x, window)
        # Another window over the program's, without a compositor: uncovering it leaves the
        # program to draw the picture again, unasked by its own timer.
        cover = x.start(["xlogo", "-title", "cover", "-geometry", "800x700+0+0"])
        try:
            # Managed means mapped over the program's window, the server having filled it with
            # the cover's background; with nothing drawing again, that stays in its place.
            x.wait_for_window("cover")
        finally:
            cover.kill()
            cover.wait()
        started = time.time()
        wait_until(lambda: x.screenshot(window)[2] == before, "the picture back after uncovering",
                   timeout=5, step=0.01)
        print(f"  picture back {1000 * (time.time() - started):.0f} ms after the cover went",
              flush=True)
        assert close_and_wait(x, proc, window)[0] == 0


def resized_window_snaps_back_unchanged():
    with XSession() as x, Running(x, [PROGRAM]) as proc:
        window = title_prompt(x)
        before = settled(x, window)
        x.resize_window(window, 800, 600)
        x.wait_for_size(window, (640, 480), timeout=5)
        wait_until(lambda: x.screenshot(window)[2] == before, "the same picture after the resize",
                   timeout=5)
        assert close_and_wait(x, proc, window)[0] == 0


def full_screen_cycle_shows_the_right_pictures():
    with XSession(SCREEN[0], SCREEN[1]) as x, Running(x, [PROGRAM]) as proc:
        window = title_prompt(x)
        original = settled(x, window)
        width, height = x.window_size(window)
        palette = colours(original)
        # 640 x 480 doubled is 1280 x 960: square pixels leave 32 black rows above and below.
        bar_rows = (SCREEN[1] - 2 * height) // 2
        row_bytes = SCREEN[0] * 3
        steps = [("stretched", False, False), ("stretched and smoothed", False, True),
                 ("square pixels", True, False), ("square pixels and smoothed", True, True)]
        for name, square, smooth in steps:
            x.key(window, "alt+Return")
            x.wait_for_size(window, SCREEN, timeout=5)
            shot = wait_until(lambda: picture_of_step(x, window, square, smooth, palette,
                                                      bar_rows, row_bytes),
                              f"the {name} picture", timeout=5, step=0.05)
            assert shot is not None
        x.key(window, "alt+Return")
        x.wait_for_size(window, (width, height), timeout=5)
        wait_until(lambda: x.screenshot(window)[2] == original, "the window's picture again",
                   timeout=5)
        assert close_and_wait(x, proc, window)[0] == 0


def picture_of_step(x, window, square, smooth, palette, bar_rows, row_bytes):
    """The screenshot if it is the picture of this step of the cycle: black bars above and
    below only with square pixels; only the page's own colours unless smoothed, where the
    edges blend into colours of their own."""
    w, h, rgb = x.screenshot(window)
    if (w, h) != SCREEN:
        return None
    top_bar = rgb[:bar_rows * row_bytes]
    bottom_bar = rgb[len(rgb) - bar_rows * row_bytes:]
    bars = not any(top_bar) and not any(bottom_bar)
    if bars != square:
        return None
    picture = rgb[bar_rows * row_bytes:len(rgb) - bar_rows * row_bytes] if square else rgb
    blended = not colours(picture) <= palette
    return rgb if blended == smooth else None


def paused_picture_holds_until_a_key():
    with XSession() as x, Running(x, [PROGRAM]) as proc:
        window = title_prompt(x)
        x.key(window, "Return")
        # The flights are under way once the picture keeps changing.
        first = x.screenshot(window)[2]
        wait_until(lambda: x.screenshot(window)[2] != first, "the animation to run")
        x.key(window, "Pause")
        held = settled(x, window)
        # Held: over the next second of animation time, nothing is drawn.
        out = x.run([DRAW_COUNTER, str(window), "1"])
        assert "draws 0" in out, f"the paused window was drawn: {out.split()[-2:]}"
        assert x.screenshot(window)[2] == held
        x.key(window, "space")
        wait_until(lambda: x.screenshot(window)[2] != held, "the animation to go on after a key")
        assert close_and_wait(x, proc, window)[0] == 0


def idle_window_is_hardly_drawn():
    with XSession() as x, Running(x, [PROGRAM]) as proc:
        window = title_prompt(x)
        settled(x, window)
        out = x.run([DRAW_COUNTER, str(window), "2"])
        draws = int(out.split()[-1])
        print(f"  {draws} drawings in 2 s at the title prompt", flush=True)
        assert draws <= 3, f"drawn {draws} times in 2 s while nothing changed"
        assert close_and_wait(x, proc, window)[0] == 0


check("the picture comes back when the window is uncovered",
      uncovered_window_shows_its_picture_again)
check("a resized window snaps back with the same picture", resized_window_snaps_back_unchanged)
check("each step of the full-screen cycle shows its picture",
      full_screen_cycle_shows_the_right_pictures)
check("Pause holds the picture, a key lets it go on", paused_picture_holds_until_a_key)
check("an unchanged picture is hardly drawn", idle_window_is_hardly_drawn)

check.finish()
