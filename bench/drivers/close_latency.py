"""How long a close takes: the real program under Xvfb with a window manager, closed through
the window manager at random moments of the title prompt, the animation and the final prompt;
the time from the close request to the end of the process, against the goal of 100 ms.

A benchmark, not a test: on a busy machine the figures grow with the load, which says nothing
about a fault. The window tests check that every close ends the program with 0.

Run: python3 bench/drivers/close_latency.py --build-dir build/release [--closes 20]"""

import argparse
import os
import random
import statistics
import time

from harness.xsession import Running, XSession, close_and_wait, wait_until_no_window

GOAL_MS = 100
WHITE = b"\xff\xff\xff"


def prompt_shown(rgb):
    """The final prompt's first two cells on the bottom row have white ink."""
    def cell(column):
        return b"".join(rgb[(y * 640 + (column - 1) * 8) * 3:(y * 640 + column * 8) * 3]
                        for y in range(29 * 16, 30 * 16))
    return WHITE in cell(1) and WHITE in cell(2)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--closes", type=int, default=20, help="per stage at the title and "
                        "during the animation; the final prompt gets a quarter of them")
    options = parser.parse_args()
    program = os.path.join(options.build_dir, "trajectory")
    rng = random.Random(1)
    times = {"title": [], "animation": [], "final prompt": []}
    plan = (["title"] * options.closes + ["animation"] * options.closes +
            ["final prompt"] * max(1, options.closes // 4))
    with XSession() as x:
        for stage in plan:
            with Running(x, [program]) as proc:
                window = x.wait_for_window("Untitled")
                x.wait_for_size(window, (640, 480), timeout=10)
                if stage != "title":
                    x.key(window, "Return")
                if stage == "final prompt":
                    deadline = time.time() + 180
                    while not prompt_shown(x.screenshot(window)[2]):
                        if time.time() > deadline:
                            raise SystemExit("the final prompt did not appear")
                        time.sleep(0.25)
                time.sleep(rng.uniform(0.0, 1.5))
                code, took = close_and_wait(x, proc, window)
                if code != 0:
                    raise SystemExit(f"a close at the {stage} ended with {code}")
                times[stage].append(took * 1000)
            wait_until_no_window(x, "Untitled")
    print(f"{'stage':<14} {'closes':>6} {'median':>8} {'95th pct':>9} {'longest':>8}   "
          f"goal {GOAL_MS} ms")
    for stage, values in times.items():
        values.sort()
        p95 = values[min(len(values) - 1, int(round(0.95 * (len(values) - 1))))]
        print(f"{stage:<14} {len(values):>6} {statistics.median(values):>6.0f} ms "
              f"{p95:>6.0f} ms {values[-1]:>5.0f} ms")


if __name__ == "__main__":
    main()
