"""The page's canvas against the headless run's pages (tests/browser/headless_pages): the
pictures that run keeps, and a watch over a browser's canvas that waits for one of them. Any
engine of harness.browser will do, or anything else with canvas_rgb()."""

import os
import subprocess

from harness.checks import wait_until
from harness.images import write_png

WIDTH, HEIGHT = 640, 480
# A text row of the program's screen is 16 pixel rows high.
TEXT_ROW_HEIGHT = 16


def headless_pictures(program, folder):
    """The headless run's pictures as RGB bytes: "title" (the title prompt after "abc") and
    "final" (the final prompt); the run also leaves its other pages in folder."""
    subprocess.run([program, "--pages", folder], check=True, stdout=subprocess.DEVNULL,
                   timeout=300)
    pictures = {}
    for name in ("title", "final"):
        with open(os.path.join(folder, f"{name}.rgb"), "rb") as f:
            pictures[name] = f.read()
    return pictures


def differing_pixels(a, b):
    return sum(1 for i in range(0, min(len(a), len(b)), 3) if a[i:i + 3] != b[i:i + 3])


class CanvasWatch:
    """The canvas of the page a driver shows. keep: the folder where a picture that is not the
    one waited for is kept, beside the one it should have been, as PNG files named after
    prefix and what was waited for."""

    def __init__(self, driver, keep, prefix="browser"):
        self.driver, self.keep, self.prefix = driver, keep, prefix

    def canvas(self):
        """The canvas's RGB bytes; empty while it is not the program's full size."""
        width, height, rgb = self.driver.canvas_rgb()
        return rgb if (width, height) == (WIDTH, HEIGHT) else b""

    def text_row(self, row):
        """Text row `row` (1-based) of the canvas, as RGB bytes."""
        start = (row - 1) * TEXT_ROW_HEIGHT * WIDTH * 3
        return self.canvas()[start:start + TEXT_ROW_HEIGHT * WIDTH * 3]

    def text_row_inked(self, row):
        return any(self.text_row(row))

    def wait_for_picture(self, expected, what, timeout):
        """Waits until the canvas shows expected; on failure keeps both pictures and says how
        many pixels differ."""
        try:
            wait_until(lambda: self.canvas() == expected, what, timeout=timeout, step=0.1)
        except AssertionError:
            shown = self.canvas()
            name = f"{self.prefix}_{what.replace(' ', '_')}"
            if shown:
                write_png(os.path.join(self.keep, f"{name}.png"), WIDTH, HEIGHT, shown)
            write_png(os.path.join(self.keep, f"{name}_headless.png"), WIDTH, HEIGHT, expected)
            raise AssertionError(f"{what}: {differing_pixels(shown, expected) if shown else 'no'}"
                                 f" pixels differ from the headless page after {timeout} s "
                                 f"(kept as {name}.png)") from None
