"""The page's goals, measured in headless Chromium (not a test):
- the size of the page's files together, compressed with gzip (level 9), against 400 KB;
- from loading the page to the first picture (the first drawing with the title's white ink), in
  a fresh browser each time, without the start-up's wait for the next whole second of the wall
  clock, which the desktop program has too: the page marks when the program starts
  ("program-start", page/page.js), start-up waits from there to the next whole second, and
  that wait is taken off. Median of a few loads, against 1 s;
- idle at the title prompt: the CPU of the browser's renderer and GPU processes over a spell,
  against the same browser showing an empty page (about:blank) over a spell as long; the
  difference against 1 % of a core;
- the whole run's length, Enter to "Press any key to continue", in the page and in the desktop
  program (Release, under Xvfb with openbox, through bench/whole_run.py's launch), measured the
  same way (the picture looked at every 0.1 s) one after the other in the same run; the ratio
  against 1.05 either way.

The machine may be shared: the load average is printed with the figures.

Usage: /usr/bin/python3 bench/web_page.py --build-dir build/release-bench [--page-dir build/web]
(the desktop build needs the program and bench/window_appears; the page comes from
scripts/web or the web preset)."""

import argparse
import gzip
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests", "browser"))
from chromium import Chromium, Served, wait_until  # noqa: E402
from whole_run import Launch, cpu_seconds, final_prompt_shown  # noqa: E402
from xsession import XSession  # noqa: E402

GOAL_GZIP_KB = 400
GOAL_FIRST_PICTURE_MS = 1000
GOAL_IDLE_PERCENT = 1.0
GOAL_RUN_RATIO = 1.05
WATCH_SECONDS = 0.1

# Records the first drawing with white ink (the title's text and axes), by the page's clock.
FIRST_PICTURE = """
(() => {
    const put = CanvasRenderingContext2D.prototype.putImageData;
    CanvasRenderingContext2D.prototype.putImageData = function(image) {
        if (window.__first_picture === undefined) {
            const data = image.data;
            for (let i = 0; i < data.length; i += 4) {
                if (data[i] === 255 && data[i + 1] === 255 && data[i + 2] === 255) {
                    window.__first_picture = performance.now();
                    break;
                }
            }
        }
        return put.apply(this, arguments);
    };
})();
"""

CANVAS_HEIGHT = "(document.getElementById('screen') || {height: 0}).height"
# White ink in the bottom text row: "Press any key to continue".
PROMPT_SHOWN = """(() => {
    const canvas = document.getElementById('screen');
    if (canvas.height !== 480) return false;
    const data = canvas.getContext('2d').getImageData(0, 464, 640, 16).data;
    for (let i = 0; i < data.length; i += 4)
        if (data[i] === 255 && data[i + 1] === 255 && data[i + 2] === 255) return true;
    return false;
})()"""
# Ink in text row 7: "? " and the line editor's cursor at the title prompt.
TITLE_PROMPT = """(() => {
    const canvas = document.getElementById('screen');
    if (canvas.height !== 480) return false;
    const data = canvas.getContext('2d').getImageData(0, 96, 640, 16).data;
    for (let i = 0; i < data.length; i += 4) if (data[i] | data[i + 1] | data[i + 2]) return true;
    return false;
})()"""


def page_sizes(page_dir):
    sizes = {}
    for name in sorted(os.listdir(page_dir)):
        with open(os.path.join(page_dir, name), "rb") as f:
            data = f.read()
        sizes[name] = (len(data), len(gzip.compress(data, compresslevel=9)))
    return sizes


def first_picture(url):
    """(ms from navigation to the first picture without the whole-second wait, ms to the
    program's start, the wait taken off)."""
    with Chromium() as browser:
        browser.open(url, before_load=FIRST_PICTURE)
        wait_until(lambda: browser.evaluate("window.__first_picture !== undefined"),
                   "the first picture", timeout=30)
        first, start, origin = browser.evaluate(
            "[window.__first_picture, performance.getEntriesByName('program-start')[0].startTime,"
            " performance.timeOrigin]")
    start_wall = origin + start
    wait = (1000 - start_wall % 1000) % 1000
    return first - wait, start, wait


def process_tree(root):
    """Every process below root (its pid, its command line)."""
    parents, lines = {}, {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                parents[int(entry)] = int(f.read().rsplit(")", 1)[1].split()[1])
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                lines[int(entry)] = f.read().replace(b"\0", b" ").decode(errors="replace")
        except (FileNotFoundError, ProcessLookupError, IndexError):
            continue
    below, found = {root}, True
    while found:
        found = False
        for pid, parent in parents.items():
            if parent in below and pid not in below:
                below.add(pid)
                found = True
    return {pid: lines.get(pid, "") for pid in below if pid != root}


def renderer_and_gpu_cpu(browser):
    processes = process_tree(browser.process.pid)
    return sum(cpu_seconds(pid) for pid, line in processes.items()
               if "--type=renderer" in line or "--type=gpu-process" in line)


def cpu_percent(browser, seconds):
    before, start = renderer_and_gpu_cpu(browser), time.monotonic()
    time.sleep(seconds)
    return (renderer_and_gpu_cpu(browser) - before) / (time.monotonic() - start) * 100


def idle(url, seconds):
    """(percent of a core: the empty page, the title prompt)."""
    with Chromium() as browser:
        browser.open("about:blank")
        time.sleep(1)
        empty = cpu_percent(browser, seconds)
        browser.open(url)
        wait_until(lambda: browser.evaluate(TITLE_PROMPT), "the title prompt", timeout=30)
        time.sleep(1)
        title = cpu_percent(browser, seconds)
    return empty, title


def page_run_seconds(url):
    with Chromium() as browser:
        browser.open(url)
        wait_until(lambda: browser.evaluate(TITLE_PROMPT), "the title prompt", timeout=30)
        entered = time.time()
        browser.key("Enter", "Enter", text="\r", key_code=13)
        while not browser.evaluate(PROMPT_SHOWN):
            if time.time() - entered > 300:
                raise RuntimeError("the page's final prompt did not come")
            time.sleep(WATCH_SECONDS)
        return time.time() - entered


def desktop_run_seconds(build_dir):
    program = os.path.join(build_dir, "trajectory")
    window_appears = os.path.join(build_dir, "bench", "window_appears")
    with XSession() as x:
        launch = Launch(x, [program], "Untitled", window_appears)
        try:
            x.wait_for_size(launch.window, (640, 480), timeout=10)
            launch.watch(until=lambda rgb: any(rgb[6 * 16 * 640 * 3:7 * 16 * 640 * 3]),
                         limit=30)
            entered = time.time()
            x.key(launch.window, "Return")
            launch.watch(until=final_prompt_shown)
            return time.time() - entered
        finally:
            launch.end()


def verdict(met):
    return "met" if met else "MISSED"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True, help="the desktop Release build")
    parser.add_argument("--page-dir",
                        default=os.path.join(HERE, "..", "build", "web"))
    parser.add_argument("--loads", type=int, default=5)
    parser.add_argument("--idle-seconds", type=float, default=10)
    parser.add_argument("--rounds", type=int, default=1,
                        help="runs of each program for the run length, alternating")
    args = parser.parse_args()

    load_before = os.getloadavg()
    sizes = page_sizes(args.page_dir)
    with Served(args.page_dir) as served:
        loads = [first_picture(served.url) for _ in range(args.loads)]
        idle_empty, idle_title = idle(served.url, args.idle_seconds)
        page_runs, desktop_runs = [], []
        for _ in range(args.rounds):
            desktop_runs.append(desktop_run_seconds(args.build_dir))
            page_runs.append(page_run_seconds(served.url))
    load_after = os.getloadavg()

    print(f"load average before {load_before[0]:.2f}, after {load_after[0]:.2f}")
    print("The page's files (bytes, and gzip -9):")
    for name, (raw, packed) in sizes.items():
        print(f"  {name:<24} {raw:>9} {packed:>9}")
    total = sum(packed for _, packed in sizes.values())
    print(f"  together {total / 1000:.1f} KB compressed; goal <= {GOAL_GZIP_KB} KB: "
          f"{verdict(total <= GOAL_GZIP_KB * 1000)}")

    pictures = [picture for picture, _, _ in loads]
    median = statistics.median(pictures)
    print(f"Load to the first picture without the whole-second wait: median {median:.0f} ms "
          f"of {len(loads)} loads ({', '.join(f'{p:.0f}' for p in pictures)}); to the program's"
          f" start {statistics.median(s for _, s, _ in loads):.0f} ms; goal <= "
          f"{GOAL_FIRST_PICTURE_MS} ms: {verdict(median <= GOAL_FIRST_PICTURE_MS)}")

    above = idle_title - idle_empty
    print(f"Idle, renderer and GPU processes: the title prompt {idle_title:.2f} % of a core, an "
          f"empty page {idle_empty:.2f} %; above it {above:.2f} %; goal <= {GOAL_IDLE_PERCENT} "
          f"%: {verdict(above <= GOAL_IDLE_PERCENT)}")

    for number, (desktop, page) in enumerate(zip(desktop_runs, page_runs), 1):
        print(f"Run {number}: Enter to the final prompt, desktop {desktop:.2f} s, page "
              f"{page:.2f} s, ratio {page / desktop:.3f} (ideal 42.207 s: desktop "
              f"{desktop / 42.207:.3f}, page {page / 42.207:.3f})")
    ratio = statistics.median(p / d for p, d in zip(page_runs, desktop_runs))
    print(f"Run length, page against desktop: {ratio:.3f}; goal within {GOAL_RUN_RATIO}: "
          f"{verdict(1 / GOAL_RUN_RATIO <= ratio <= GOAL_RUN_RATIO)}")


if __name__ == "__main__":
    main()
