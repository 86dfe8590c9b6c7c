"""The picture on screens of every size, in headless Chromium with each device emulated: the
canvas lies inside the viewport, as large as the page allows (a projector's at least 1280 x 960
device pixels, a phone's at least 1100 wide), and a screenshot of it in device pixels, scaled
back to the frame, is the headless run's title page pixel for pixel: every pixel of the frame
is a solid block of device pixels. The key strip shows on the touch screens only.

Run: PYTHONPATH=tests /usr/bin/python3 tests/browser/test_devices.py --build-dir <desktop build>
    [--build single]"""

import base64
import json
import os
import tempfile

import harness.browser
from harness.browser import Served, parse_args, program_name, require_built
from harness.checks import Checks, wait_until
from harness.images import read_png, write_png
from harness.headless import (HEIGHT, WIDTH, CanvasWatch, differing_pixels,
                              headless_pictures)

args = parse_args()
HEADLESS_PAGES = os.path.join(args.build_dir, "tests", "browser", "headless_pages")
require_built(os.path.join(args.page_dir, program_name(args.build)), HEADLESS_PAGES)
check = Checks()

PAGE_GREY = bytes((0x1C, 0x1C, 0x1C))  # the page around the picture (page.css)
# name, CSS pixels of the viewport, device pixels per CSS pixel, touch, and the least the
# picture must cover in device pixels.
DEVICES = [
    ("phone", (390, 844), 3, True, (1100, 0)),
    ("tablet", (1024, 768), 2, True, (1280, 960)),
    ("laptop", (1280, 800), 1, False, (640, 480)),
    ("projector", (1920, 1080), 1, False, (1280, 960)),
    ("laptop at 125 % zoom", (1024, 640), 1.25, False, (640, 480)),
]


def nearest(device, frame):
    """Nearest-pixel scaling of frame pixels onto device pixels: each device pixel's frame
    pixel, the one its centre falls into."""
    return [(d * 2 + 1) * frame // (device * 2) for d in range(device)]


def blocks_from(shot, left, top, width, height, expected):
    """Which frame column each device column of the picture shows, and which frame row each
    device row: nearest-pixel scaling, except that a browser may put a block's edge a device
    pixel over (its sums are in fractions of a pixel). An edge moves only where the picture
    agrees better with the neighbouring frame column (row) than with its own, judged over the
    whole device column (row); the columns are settled first, the rows then, the columns
    again."""
    shot_width, _, rgb = shot
    shown_rows = [rgb[((top + y) * shot_width + left) * 3:((top + y) * shot_width + left + width) * 3]
                  for y in range(height)]
    shown_columns = [b"".join(row[x * 3:x * 3 + 3] for row in shown_rows) for x in range(width)]
    frame_rows = [expected[r * WIDTH * 3:(r + 1) * WIDTH * 3] for r in range(HEIGHT)]

    def agreement(shown, wanted):
        if shown == wanted:
            return len(shown)
        return sum(3 for i in range(0, len(shown), 3) if shown[i:i + 3] == wanted[i:i + 3])

    def settle(guess, frame_count, shown, wanted):
        settled = []
        for d, g in enumerate(guess):
            candidates = [g]
            if d > 0 and guess[d - 1] != g and g > 0:
                candidates.append(g - 1)
            if d + 1 < len(guess) and guess[d + 1] != g and g + 1 < frame_count:
                candidates.append(g + 1)
            if shown[d] == wanted(g):
                settled.append(g)
            else:
                settled.append(max(candidates, key=lambda c: agreement(shown[d], wanted(c))))
        return settled

    def frame_lines(others, pixel):
        """The expected frame's line through each frame column (row), as the device rows
        (columns) others map them show it: pixel(index, other) is the frame's pixel there."""
        cache = {}

        def wanted(index):
            if index not in cache:
                cache[index] = b"".join(pixel(index, other) for other in others)
            return cache[index]
        return wanted

    def pixel(column, row):
        return frame_rows[row][column * 3:column * 3 + 3]

    def in_column(c, r):
        return pixel(c, r)

    def in_row(r, c):
        return pixel(c, r)

    columns, rows = nearest(width, WIDTH), nearest(height, HEIGHT)
    columns = settle(columns, WIDTH, shown_columns, frame_lines(rows, in_column))
    rows = settle(rows, HEIGHT, shown_rows, frame_lines(columns, in_row))
    columns = settle(columns, WIDTH, shown_columns, frame_lines(rows, in_column))
    return columns, rows


def scaled_back(shot, left, top, width, height, expected):
    """The frame as the screenshot's width x height device pixels at (left, top) show it (each
    frame pixel from the first device pixel of its block), how many device pixels differ from
    their block's frame pixel in the expected frame, and the sizes of the blocks, in device
    pixels, of the columns and of the rows."""
    shot_width, _, rgb = shot
    columns, rows = blocks_from(shot, left, top, width, height, expected)
    differing = 0
    for y, frame_y in enumerate(rows):
        at = ((top + y) * shot_width + left) * 3
        shown = rgb[at:at + width * 3]
        want = b"".join(expected[(frame_y * WIDTH + c) * 3:(frame_y * WIDTH + c) * 3 + 3]
                        for c in columns)
        if shown != want:
            differing += sum(1 for i in range(0, len(shown), 3) if shown[i:i + 3] != want[i:i + 3])
    first_x = {c: x for x, c in reversed(list(enumerate(columns)))}
    first_y = {r: y for y, r in reversed(list(enumerate(rows)))}
    frame = bytearray()
    for frame_y in range(HEIGHT):
        for frame_x in range(WIDTH):
            if frame_x in first_x and frame_y in first_y:
                at = ((top + first_y[frame_y]) * shot_width + left + first_x[frame_x]) * 3
                frame += rgb[at:at + 3]
            else:
                frame += b"\x80\x80\x80"  # a frame pixel with no device pixel: lost
    sizes = ([columns.count(c) for c in range(WIDTH)], [rows.count(r) for r in range(HEIGHT)])
    return bytes(frame), differing, sizes


def canvas_in(shot, left, top, width, height):
    """The canvas's device pixels in the screenshot, where the layout put it: within a device
    pixel of the box the page reports, which is in fractions of a CSS pixel. Its edges are
    where the picture's black meets the page's grey, on the middle row and column."""
    shot_width, shot_height, rgb = shot

    def page(x, y):
        return not (0 <= x < shot_width and 0 <= y < shot_height) or \
            rgb[(y * shot_width + x) * 3:(y * shot_width + x) * 3 + 3] == PAGE_GREY

    middle_x, middle_y = left + width // 2, top + height // 2
    first_x = next(x for x in range(left - 2, left + 3) if not page(x, middle_y))
    last_x = next(x for x in range(left + width + 1, left + width - 4, -1) if not page(x, middle_y))
    first_y = next(y for y in range(top - 2, top + 3) if not page(middle_x, y))
    last_y = next(y for y in range(top + height + 1, top + height - 4, -1)
                  if not page(middle_x, y))
    return first_x, first_y, last_x + 1 - first_x, last_y + 1 - first_y


def title_shot(run):
    """A screenshot taken while the canvas holds the headless title page (the text cursor
    blinks): the canvas read before and after it, each after two animation frames, so that
    the screenshot shows what the canvas held. None when the cursor blinked in between."""
    frames = "new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))"
    run.driver.evaluate(frames)
    if run.canvas() != run.title:
        return None
    shot = read_png(base64.b64decode(
        run.driver.devtools.send("Page.captureScreenshot", format="png")["data"]))
    run.driver.evaluate(frames)
    return shot if run.canvas() == run.title else None


def fitted_on(device, run):
    name, (width, height), ratio, touch, (least_width, least_height) = device
    browser = run.driver
    browser.emulate_device(width, height, scale=ratio, mobile=touch, touch=touch)
    browser.open(served.url + "index.html")
    wait_until(lambda: run.text_row_inked(7), "the title prompt", timeout=30, step=0.1)
    for letter in "abc":
        browser.devtools.key(f"Key{letter.upper()}", letter, text=letter)
    run.wait_for_picture(run.title, "title prompt after abc", timeout=20)

    strip = browser.evaluate("!document.getElementById('key-strip').hidden")
    assert strip == touch, f"the key strip is {'shown' if strip else 'absent'}"
    box = json.loads(browser.evaluate(
        "JSON.stringify(document.getElementById('screen').getBoundingClientRect())"))
    assert box["left"] >= 0 and box["top"] >= 0 and box["right"] <= width and \
        box["bottom"] <= height, f"the picture {box} is not inside the {width} x {height} viewport"
    left, top = round(box["left"] * ratio), round(box["top"] * ratio)
    shown_width, shown_height = round(box["width"] * ratio), round(box["height"] * ratio)
    print(f"  {name}: the picture covers {shown_width} x {shown_height} device pixels",
          flush=True)
    assert shown_width >= least_width and shown_height >= least_height, \
        f"{shown_width} x {shown_height} device pixels, less than {least_width} x {least_height}"
    assert abs(shown_width * HEIGHT - shown_height * WIDTH) <= WIDTH, \
        f"{shown_width} x {shown_height} is not the frame's shape"

    shot = wait_until(lambda: title_shot(run), "a screenshot of the title page between two "
                      "blinks of the cursor", timeout=20, step=0.05)
    left, top, shown_width, shown_height = canvas_in(shot, left, top, shown_width, shown_height)
    frame, differing, (widths, heights) = scaled_back(shot, left, top, shown_width,
                                                      shown_height, run.title)
    if frame != run.title or differing:
        keep = os.path.join(args.build_dir, f"device_{name.split()[0]}")
        write_png(keep + "_screenshot.png", shot[0], shot[1], shot[2])
        write_png(keep + "_scaled_back.png", WIDTH, HEIGHT, frame)
        raise AssertionError(
            f"scaled back, {differing_pixels(frame, run.title)} pixels differ from the headless "
            f"page; {differing} device pixels differ from their block's pixel "
            f"(kept: {keep}_*.png)")
    for what, sizes in (("columns", widths), ("rows", heights)):
        assert max(sizes) - min(sizes) <= 1, \
            f"the frame's {what} are {min(sizes)} to {max(sizes)} device pixels wide"
    print(f"    every frame pixel a solid block of {min(widths)}-{max(widths)} x "
          f"{min(heights)}-{max(heights)} device pixels", flush=True)


with tempfile.TemporaryDirectory() as tmp, \
        Served(args.page_dir, isolated=args.build == "threads") as served, \
        harness.browser.start("chromium") as browser:
    run = CanvasWatch(browser, args.build_dir, prefix="device")
    run.title = headless_pictures(HEADLESS_PAGES, tmp)["title"]
    for device in DEVICES:
        check(f"{device[0]}: the picture fits, sharp", fitted_on, device, run)
check.finish()
