"""The page's goals, measured in headless Chromium for each of its two builds (not a test): the
build with threads (served with the cross-origin isolation headers) and the build without
(served without them, where the page picks it):
- what a visitor's browser loads for each build, compressed with gzip (level 9), against
  200 KB; the page as one file (trajectory.html) against 250 KB;
- from loading the page to the first picture (the first drawing with the title's white ink), in
  a fresh browser each time, without the start-up's wait for the next whole second of the wall
  clock, which the desktop program has too: the page marks when the program starts
  ("program-start", page/page.js), start-up waits from there to the next whole second, and
  that wait is taken off. Median of a few loads, against 1 s;
- idle at the title prompt: the CPU of the browser's renderer and GPU processes over a spell,
  against the same browser showing an empty page (about:blank) over a spell as long; the
  difference against 1 % of a core;
- during the animation: the CPU of every process of the browser over a spell, against a floor
  page measured in the same run (bench/floors/web_floor.html: a worker paced by 1 ms waits that puts
  an 8 x 8 area on a 640 x 480 canvas every 32 ms); the ratio against 1.0;
- the whole run's length, Enter to "Press any key to continue", in the page and in the desktop
  program (Release, under Xvfb with openbox, through the whole-run drivers' launch), measured
  the same way (the picture looked at every 0.1 s) one after the other in the same run; the
  ratio against 1.05 either way;
- kept for use without a network: what a visitor's browser loads with either build, the web
  app manifest, its icons and the service worker, compressed, against 250 KB, and the first
  visit in all (the worker keeps the files of both builds); after one visit, with the server
  stopped and the network emulated offline, from loading the page to the first picture (as
  above, median of a few reloads) against 1 s: served with the isolation headers, without them
  (the worker adds them), and without them by a worker stamped to leave them out;
- the isolation the service worker adds where the server sends no isolation headers (unless
  the page was stamped with tools/stamp_service_worker.py --no-isolation): the page served
  without them, visited once and loaded again: whether the build with threads then runs, in
  Chromium, Firefox ESR and WebKit, and its run length and CPU beside the two builds above
  ("threads, isolated by the worker").

The machine may be shared: the load average is printed with the figures.

Usage: /usr/bin/python3 bench/drivers/web_page.py --build-dir build/release [--page-dir build/web]
(the desktop build needs the program and bench/window_appears, which every desktop build
makes; the page comes from scripts/web or the web and web-single presets)."""

import argparse
import contextlib
import gzip
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from measure import Launch, cpu_seconds, final_prompt_shown, verdict

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
FLOORS = os.path.join(HERE, "..", "floors")  # the floor page, web_floor.html
from harness import browser as browsers
from harness.browser import Served
from harness.checks import wait_until
from harness.processes import process_tree
from harness.xsession import XSession

GOAL_GZIP_KB = 200
GOAL_ONE_FILE_GZIP_KB = 250
GOAL_ANIMATION_FLOOR_RATIO = 1.0
ANIMATION_SECONDS = 10
# What a visitor's browser loads for each build.
BUILD_FILES = {
    "threads": ["index.html", "page.css", "page.js", "offline.js", "trajectory.js",
                "trajectory.wasm", "trajectory.worker.js"],
    "single": ["index.html", "page.css", "page.js", "offline.js", "trajectory-single.js",
               "trajectory-single.wasm"],
}
# What a visitor's browser loads besides a build, to install the page and keep it.
KEEPING_FILES = ["manifest.webmanifest", "trajectory-192.png", "trajectory-512.png",
                 "service-worker.js"]
GOAL_KEPT_GZIP_KB = 250
GOAL_OFFLINE_FIRST_PICTURE_MS = 1000
STAMP_TOOL = os.path.join(ROOT, "tools", "stamp_service_worker.py")
# True once the service worker is active and keeps as many files as its stamp names.
KEPT = """(async () => {
    const registration = await navigator.serviceWorker.getRegistration();
    if (!registration || !registration.active || registration.active.state !== 'activated')
        return false;
    const text = await (await fetch('service-worker.js', {cache: 'no-store'})).text();
    const stamp = JSON.parse(text.split('const STAMP = ')[1].split('};')[0] + '}');
    const cache = await caches.open('trajectory-' + stamp.version);
    return (await cache.keys()).length === Object.keys(stamp.files).length;
})()"""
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


@contextlib.contextmanager
def chromium():
    """Headless Chromium from the harness, spoken to through its DevTools protocol (raw
    commands, the processes' ids, keys with a key code of the benchmark's choice)."""
    with browsers.start("chromium") as engine:
        yield engine.devtools


def first_picture(url):
    """(ms from navigation to the first picture without the whole-second wait, ms to the
    program's start, the wait taken off)."""
    with chromium() as browser:
        browser.open(url, before_load=FIRST_PICTURE)
        return picture_times(browser)


def picture_times(browser):
    wait_until(lambda: browser.evaluate("window.__first_picture !== undefined"),
               "the first picture", timeout=30)
    first, start, origin = browser.evaluate(
        "[window.__first_picture, performance.getEntriesByName('program-start')[0].startTime,"
        " performance.timeOrigin]")
    start_wall = origin + start
    wait = (1000 - start_wall % 1000) % 1000
    return first - wait, start, wait


def offline_first_pictures(page_dir, isolated, loads):
    """(the build that ran, the first-picture times as first_picture's) of loads reloads of
    the page after one visit, with the server stopped and the network emulated offline for
    the page and its worker. isolated: the server sends the isolation headers."""
    served = Served(page_dir, isolated=isolated)
    try:
        with chromium() as browser:
            browser.open(served.url + "index.html")
            wait_until(lambda: browser.evaluate(KEPT), "the page kept", timeout=60, step=0.2)
            served.__exit__(None, None, None)
            served = None
            conditions = dict(offline=True, latency=0, downloadThroughput=-1,
                              uploadThroughput=-1)
            targets = browser.send("Target.getTargets")["targetInfos"]
            worker = next(t for t in targets if t["type"] == "service_worker")
            session = browser.send("Target.attachToTarget", targetId=worker["targetId"],
                                   flatten=True)["sessionId"]
            for where in (None, session):
                browser.send("Network.enable", session_id=where)
                browser.send("Network.emulateNetworkConditions", session_id=where, **conditions)
            browser.send("Page.addScriptToEvaluateOnNewDocument", source=FIRST_PICTURE)
            times, builds = [], set()
            for _ in range(loads):
                browser.open("about:blank")
                browser.open(page_dir_url(worker["url"]))
                builds.add(browser.evaluate("document.documentElement.dataset.build"))
                times.append(picture_times(browser))
            return "/".join(sorted(builds)), times
    finally:
        if served is not None:
            served.__exit__(None, None, None)


def unisolating_copy(page_dir, folder):
    """A copy of the page whose service worker leaves the headers as the server sent them."""
    shutil.copytree(page_dir, folder)
    subprocess.run([sys.executable, STAMP_TOOL, "--no-isolation", folder], check=True)
    return folder


def page_dir_url(worker_url):
    """The page's address beside its service worker's script."""
    return worker_url.rsplit("/", 1)[0] + "/index.html"


def isolated_by_worker(engine_name, page_dir):
    """(the build on the first visit, crossOriginIsolated and the build on the second) of the
    page served without isolation headers by a worker that adds them, in one engine; None
    where the engine cannot run here."""
    with Served(page_dir, isolated=False) as served:
        try:
            with browsers.start(engine_name, window_size=(1024, 768)) as engine:
                url = served.url + "index.html"
                engine.open(url)
                first = wait_until(lambda: engine.evaluate(
                    "document.documentElement.dataset.build"), "the build", timeout=30)
                wait_until(lambda: engine.evaluate(KEPT), "the page kept", timeout=60, step=0.2)
                engine.open(url)
                second = wait_until(lambda: engine.evaluate(
                    "document.documentElement.dataset.build"), "the build", timeout=30)
                return first, engine.evaluate("window.crossOriginIsolated"), second
        except browsers.EngineMissing as missing:
            return f"not here: {missing.reason}"


def renderer_and_gpu_cpu(browser):
    return sum(cpu_seconds(process.pid) for process in process_tree(browser.process.pid)
               if "--type=renderer" in process.command or "--type=gpu-process" in process.command)


def browser_cpu(browser):
    """CPU seconds of every process of the browser, itself included."""
    pids = [browser.process.pid, *(process.pid for process in process_tree(browser.process.pid))]
    return sum(cpu_seconds(pid) for pid in pids)


def cpu_percent(browser, seconds, measure=renderer_and_gpu_cpu):
    before, start = measure(browser), time.monotonic()
    time.sleep(seconds)
    return (measure(browser) - before) / (time.monotonic() - start) * 100


def idle(url, seconds):
    """(percent of a core: the empty page, the title prompt)."""
    with chromium() as browser:
        browser.open("about:blank")
        time.sleep(1)
        empty = cpu_percent(browser, seconds)
        browser.open(url)
        wait_until(lambda: browser.evaluate(TITLE_PROMPT), "the title prompt", timeout=30)
        time.sleep(1)
        title = cpu_percent(browser, seconds)
    return empty, title


def floor_cpu(url):
    """Percent of a core of every process of the browser showing the floor page."""
    with chromium() as browser:
        browser.open(url)
        time.sleep(2)
        return cpu_percent(browser, ANIMATION_SECONDS, browser_cpu)


def page_run(url, build, visited=False):
    """(seconds from Enter to the final prompt, percent of a core of every process of the
    browser during the animation, from 2 s after Enter). visited: the page is loaded once
    and kept by its worker first."""
    with chromium() as browser:
        if visited:
            browser.open(url)
            wait_until(lambda: browser.evaluate(KEPT), "the page kept", timeout=60, step=0.2)
        browser.open(url)
        running = browser.evaluate("document.documentElement.dataset.build")
        if running != build:
            raise RuntimeError(f"the page runs the build {running!r}, not {build!r}")
        wait_until(lambda: browser.evaluate(TITLE_PROMPT), "the title prompt", timeout=30)
        entered = time.time()
        browser.key("Enter", "Enter", text="\r", key_code=13)
        time.sleep(2)
        animation = cpu_percent(browser, ANIMATION_SECONDS, browser_cpu)
        while not browser.evaluate(PROMPT_SHOWN):
            if time.time() - entered > 300:
                raise RuntimeError("the page's final prompt did not come")
            time.sleep(WATCH_SECONDS)
        return time.time() - entered, animation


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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True, help="the desktop Release build")
    parser.add_argument("--page-dir",
                        default=os.path.join(ROOT, "build", "web"))
    parser.add_argument("--loads", type=int, default=5)
    parser.add_argument("--idle-seconds", type=float, default=10)
    parser.add_argument("--rounds", type=int, default=1,
                        help="runs of each program for the run length, alternating")
    args = parser.parse_args()

    load_before = os.getloadavg()
    sizes = page_sizes(args.page_dir)
    figures = {}
    desktop_runs = []
    offline = {}
    isolation = {}
    worker_runs = []
    with Served(FLOORS) as bench_served:
        floors = [floor_cpu(bench_served.url + "web_floor.html")]
    for build in BUILD_FILES:
        with Served(args.page_dir, isolated=build == "threads") as served:
            loads = [first_picture(served.url) for _ in range(args.loads)]
            idle_empty, idle_title = idle(served.url, args.idle_seconds)
            figures[build] = {"loads": loads, "idle": (idle_empty, idle_title), "runs": []}
    # Offline: served with the headers; without, the worker adding them; without, a worker
    # stamped to leave them out.
    offline["the server's headers"] = offline_first_pictures(args.page_dir, True, args.loads)
    offline["the worker's headers"] = offline_first_pictures(args.page_dir, False, args.loads)
    with tempfile.TemporaryDirectory(prefix="web-page-bench-") as tmp:
        plain = unisolating_copy(args.page_dir, os.path.join(tmp, "plain"))
        offline["no headers"] = offline_first_pictures(plain, False, args.loads)
    for name in browsers.ENGINES:
        isolation[name] = isolated_by_worker(name, args.page_dir)
    for _ in range(args.rounds):
        desktop_runs.append(desktop_run_seconds(args.build_dir))
        for build in BUILD_FILES:
            with Served(args.page_dir, isolated=build == "threads") as served:
                figures[build]["runs"].append(page_run(served.url, build))
        with Served(args.page_dir, isolated=False) as served:
            worker_runs.append(page_run(served.url + "index.html", "threads", visited=True))
        with Served(FLOORS) as bench_served:
            floors.append(floor_cpu(bench_served.url + "web_floor.html"))
    load_after = os.getloadavg()

    print(f"load average before {load_before[0]:.2f}, after {load_after[0]:.2f}")
    print("The page's files (bytes, and gzip -9):")
    for name, (raw, packed) in sizes.items():
        print(f"  {name:<24} {raw:>9} {packed:>9}")
    for build, names in BUILD_FILES.items():
        total = sum(sizes[name][1] for name in names if name in sizes)
        print(f"  what the build {build} loads: {total / 1000:.1f} KB compressed; goal <= "
              f"{GOAL_GZIP_KB} KB: {verdict(total <= GOAL_GZIP_KB * 1000)}")
    keeping = sum(sizes[name][1] for name in KEEPING_FILES if name in sizes)
    for build, names in BUILD_FILES.items():
        total = sum(sizes[name][1] for name in names if name in sizes) + keeping
        print(f"  the build {build}, the manifest, its icons and the service worker: "
              f"{total / 1000:.1f} KB compressed; goal <= {GOAL_KEPT_GZIP_KB} KB: "
              f"{verdict(total <= GOAL_KEPT_GZIP_KB * 1000)}")
    kept = sum(packed for name, (_, packed) in sizes.items() if name != "trajectory.html")
    print(f"  the first visit in all (the worker keeps both builds): {kept / 1000:.1f} KB "
          f"compressed; goal <= {GOAL_KEPT_GZIP_KB} KB: "
          f"{verdict(kept <= GOAL_KEPT_GZIP_KB * 1000)}")
    if "trajectory.html" in sizes:
        one_file = sizes["trajectory.html"][1]
        print(f"  the page as one file: {one_file / 1000:.1f} KB compressed; goal <= "
              f"{GOAL_ONE_FILE_GZIP_KB} KB: {verdict(one_file <= GOAL_ONE_FILE_GZIP_KB * 1000)}")

    floor = statistics.median(floors)
    print(f"The floor page during its animation, every process of the browser: "
          f"{', '.join(f'{f:.1f}' for f in floors)} % of a core (median {floor:.1f} %)")
    for build, figure in figures.items():
        loads = figure["loads"]
        pictures = [picture for picture, _, _ in loads]
        median = statistics.median(pictures)
        print(f"[{build}] Load to the first picture without the whole-second wait: median "
              f"{median:.0f} ms of {len(loads)} loads ({', '.join(f'{p:.0f}' for p in pictures)});"
              f" to the program's start {statistics.median(s for _, s, _ in loads):.0f} ms; goal "
              f"<= {GOAL_FIRST_PICTURE_MS} ms: {verdict(median <= GOAL_FIRST_PICTURE_MS)}")
        idle_empty, idle_title = figure["idle"]
        above = idle_title - idle_empty
        print(f"[{build}] Idle, renderer and GPU processes: the title prompt {idle_title:.2f} % "
              f"of a core, an empty page {idle_empty:.2f} %; above it {above:.2f} %; goal <= "
              f"{GOAL_IDLE_PERCENT} %: {verdict(above <= GOAL_IDLE_PERCENT)}")
        animations = [cpu for _, cpu in figure["runs"]]
        animation = statistics.median(animations)
        print(f"[{build}] During the animation, every process of the browser: "
              f"{', '.join(f'{a:.1f}' for a in animations)} % of a core (median {animation:.1f} "
              f"%), {animation / floor:.2f} x the floor; goal <= {GOAL_ANIMATION_FLOOR_RATIO}: "
              f"{verdict(animation <= GOAL_ANIMATION_FLOOR_RATIO * floor)}")
        page_runs = [seconds for seconds, _ in figure["runs"]]
        for number, (desktop, page) in enumerate(zip(desktop_runs, page_runs), 1):
            print(f"[{build}] Run {number}: Enter to the final prompt, desktop {desktop:.2f} s, "
                  f"page {page:.2f} s, ratio {page / desktop:.3f} (ideal 42.207 s: desktop "
                  f"{desktop / 42.207:.3f}, page {page / 42.207:.3f})")
        ratio = statistics.median(p / d for p, d in zip(page_runs, desktop_runs))
        print(f"[{build}] Run length, page against desktop: {ratio:.3f}; goal within "
              f"{GOAL_RUN_RATIO}: {verdict(1 / GOAL_RUN_RATIO <= ratio <= GOAL_RUN_RATIO)}")

    for place, (build, loads) in offline.items():
        pictures = [picture for picture, _, _ in loads]
        median = statistics.median(pictures)
        print(f"Offline after one visit ({place}; the build {build}), load to the first picture "
              f"without the whole-second wait: median {median:.0f} ms of {len(pictures)} loads "
              f"({', '.join(f'{p:.0f}' for p in pictures)}); goal <= "
              f"{GOAL_OFFLINE_FIRST_PICTURE_MS} ms: "
              f"{verdict(median <= GOAL_OFFLINE_FIRST_PICTURE_MS)}")
    print("Served without isolation headers by a worker that adds them (first visit's build; "
          "then crossOriginIsolated and the build):")
    for name, outcome in isolation.items():
        print(f"  {name:<9} {outcome}")
    animations = [cpu for _, cpu in worker_runs]
    print(f"[threads, isolated by the worker] During the animation, every process of the "
          f"browser: {', '.join(f'{a:.1f}' for a in animations)} % of a core (median "
          f"{statistics.median(animations):.1f} %), "
          f"{statistics.median(animations) / floor:.2f} x the floor")
    for number, (desktop, (page, _)) in enumerate(zip(desktop_runs, worker_runs), 1):
        print(f"[threads, isolated by the worker] Run {number}: desktop {desktop:.2f} s, page "
              f"{page:.2f} s, ratio {page / desktop:.3f}")


if __name__ == "__main__":
    main()
