"""The real program under a tiling window manager (i3 with a configuration that binds nothing):
i3 gives the window the size of its tile, whatever size the window asks for, so the program
must show its picture in a window of a size it did not choose, and must not redraw it over and
over while it waits for a size that never comes.

Where the picture lies in a tile is the program's choice, so these checks do not depend on it:
the title prompt shows (the picture has ink and stays the same), nothing is drawn while it
waits, "abc" changes the picture, Enter starts the flights (the picture keeps changing), the
full-screen cycle fills the screen and comes back to the same tile and the same picture, and a
close through the window manager ends the program with 0.

Run: PYTHONPATH=tests python3 tests/window/test_tiling.py --build-dir <build folder>"""

import os

from harness.checks import Checks, parse_args, wait_until
from harness.xsession import Running, XSession, close_and_wait, settled, title_prompt

args = parse_args()
PROGRAM = os.path.join(args.build_dir, "trajectory")
DRAW_COUNTER = os.path.join(args.build_dir, "tests", "window", "draw_counter")
SCREEN = (1280, 1024)
# The title screen has five lines of white text and two axes: several thousand bytes of ink
# wherever and however large the picture is drawn; a window that shows nothing has none.
TITLE_INK_BYTES = 3000
check = Checks()


def session():
    return XSession(SCREEN[0], SCREEN[1], window_manager="i3")


def ink(rgb):
    """Bytes of the screenshot that are not black."""
    return len(rgb) - rgb.count(0)


def tiled_title_prompt(x):
    """The program's window in its tile once the title prompt stands, and its settled picture.
    The tile keeps its own size: the program asks for 640 x 480 and is refused."""
    window = title_prompt(x, size=None)
    picture = settled(x, window)
    assert ink(picture) >= TITLE_INK_BYTES, \
        f"{ink(picture)} bytes of ink at the title prompt, wanted {TITLE_INK_BYTES} or more"
    return window, picture


def changed_from(x, window, picture, what, timeout=10):
    """The window's picture once it differs from picture."""
    def changed():
        rgb = x.screenshot(window)[2]
        return rgb if rgb != picture else None

    return wait_until(changed, what, timeout=timeout, step=0.05)


def title_prompt_is_not_redrawn():
    with session() as x, Running(x, [PROGRAM]) as proc:
        window, _ = tiled_title_prompt(x)
        out = x.run([DRAW_COUNTER, str(window), "2"])
        draws = int(out.split()[-1])
        print(f"  {draws} drawings in 2 s at the title prompt in a "
              f"{x.window_size(window)[0]} x {x.window_size(window)[1]} tile", flush=True)
        assert draws == 0, f"drawn {draws} times in 2 s while nothing changed"
        code, _ = close_and_wait(x, proc, window)
        assert code == 0, f"exit code {code} after the close"


def typed_line_starts_the_flights():
    with session() as x, Running(x, [PROGRAM]) as proc:
        window, prompt = tiled_title_prompt(x)
        x.type_text(window, "abc")
        changed_from(x, window, prompt, "'abc' to show")
        typed = settled(x, window)
        assert ink(typed) > ink(prompt), "typing 'abc' took ink away instead of adding it"
        x.key(window, "Return")
        # Flights under way: the picture goes on changing, not just once for the cleared title.
        picture = changed_from(x, window, typed, "the picture to change after Enter")
        for moment in ("first", "second"):
            picture = changed_from(x, window, picture, f"the animation to move ({moment})")
        code, _ = close_and_wait(x, proc, window)
        assert code == 0, f"exit code {code} after the close"


def full_screen_cycle_and_back():
    with session() as x, Running(x, [PROGRAM]) as proc:
        window, prompt = tiled_title_prompt(x)
        tile = x.window_size(window)
        for step in range(1, 5):
            x.key(window, "alt+Return")
            x.wait_for_size(window, SCREEN, timeout=5)
            picture = settled(x, window)
            assert ink(picture) >= TITLE_INK_BYTES, \
                f"full-screen step {step} shows no title ({ink(picture)} bytes of ink)"
        x.key(window, "alt+Return")
        x.wait_for_size(window, tile, timeout=5)
        wait_until(lambda: x.screenshot(window)[2] == prompt,
                   "the picture of the tile before full screen again", timeout=5)
        code, _ = close_and_wait(x, proc, window)
        assert code == 0, f"exit code {code} after the close"


check("the title prompt shows and is not drawn again while it waits",
      title_prompt_is_not_redrawn)
check("'abc' and Enter start the flights", typed_line_starts_the_flights)
check("the full-screen cycle and back to the tile", full_screen_cycle_and_back)

check.finish()
