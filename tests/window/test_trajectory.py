"""The real program under Xvfb: a whole run typed through (with the cursor block, Pause and
the final picture compared with the headless run's), the keys that end it, and many launches
closed at random moments."""

import os
import random
import subprocess
import time

from harness.checks import Checks, parse_args, wait_until
from harness.images import write_png
from harness.xsession import (Running, WHITE, XSession, close_and_wait, settled, text_cell,
                              wait_exit, wait_for_abc_echoed, wait_until_no_window)

args = parse_args()
PROGRAM = os.path.join(args.build_dir, "trajectory")
HEADLESS = os.path.join(args.build_dir, "tests", "headless_tests")
check = Checks()



def prompt_shown(rgb):
    # "Press any key to continue" in white on the bottom row: its first cell has ink.
    return WHITE in text_cell(rgb, 1, 30) and WHITE in text_cell(rgb, 2, 30)


def program_window(x):
    window = x.wait_for_window("Untitled")
    x.wait_for_size(window, (640, 480), timeout=5)
    return window


def wait_for_prompt(x, window, timeout):
    deadline = time.time() + timeout
    while time.time() < deadline:
        shot = x.screenshot(window)
        if prompt_shown(shot[2]):
            return shot
        time.sleep(0.25)
    raise AssertionError("the final prompt did not appear")


def headless_final_page(tmp):
    path = os.path.join(tmp, "headless.rgb")
    env = dict(os.environ, TRAJECTORY_FINAL_PAGE=path)
    subprocess.run([HEADLESS, "--gtest_filter=Demonstration.*"], env=env, check=True,
                   stdout=subprocess.DEVNULL, timeout=300)
    with open(path, "rb") as f:
        return f.read()


def whole_run_typed_through():
    with XSession() as x:
        expected = headless_final_page(x.tmp)
        with Running(x, [PROGRAM]) as proc:
            window = program_window(x)
            # Row 7: "? " and the line editor's cursor after it.
            wait_until(lambda: WHITE in text_cell(x.screenshot(window)[2], 3, 7),
                       "the title prompt's cursor")
            x.type_text(window, "abc")
            wait_for_abc_echoed(x, window)
            x.key(window, "Return")
            first = x.screenshot(window)[2]
            wait_until(lambda: x.screenshot(window)[2] != first, "the animation to run")

            # Pause holds the picture until the next key, which is consumed.
            x.key(window, "Pause")
            held = settled(x, window)
            time.sleep(0.6)  # a stretch of animation time, over which nothing may move
            assert x.screenshot(window)[2] == held, "the picture moved while paused"
            x.key(window, "x")
            wait_until(lambda: x.screenshot(window)[2] != held, "the animation to resume")

            wait_for_prompt(x, window, timeout=120)
            rgb = settled(x, window)
            if rgb != expected:
                width, height = 640, 480
                write_png(os.path.join(args.build_dir, "real_final.png"), width, height, rgb)
                wrong = sum(1 for i in range(0, len(rgb), 3) if rgb[i:i + 3] != expected[i:i + 3])
                raise AssertionError(f"{wrong} pixels differ from the headless final page")
            x.key(window, "space")
            code, _ = wait_exit(proc, 5)
            assert code == 0, code


def keys_that_end_the_program():
    for keys in (["ctrl+Pause"], ["alt+F4"]):
        with XSession() as x, Running(x, [PROGRAM]) as proc:
            window = program_window(x)
            wait_until(lambda: WHITE in text_cell(x.screenshot(window)[2], 3, 7),
                       "the title prompt's cursor")
            x.key(window, *keys)
            code, _ = wait_exit(proc, 5)
            assert code == 0, f"{keys}: exit code {code}"


def close_at_random_moments():
    """Every close ends the program with 0. How fast is measured by bench/drivers/close_latency.py
    (the goal is 100 ms): a time limit here would fail on a busy machine, not on a fault;
    a close that is lost still fails, when the process outlives close_and_wait's 5 s."""
    rng = random.Random(int(os.environ.get("CLOSE_SEED", "1")))
    failures, longest = [], {}
    with XSession() as x:
        for run in range(50):
            with Running(x, [PROGRAM]) as proc:
                window = program_window(x)
                stage = "title"
                if run == 49:
                    # One run goes all the way to the final prompt.
                    x.key(window, "Return")
                    wait_for_prompt(x, window, timeout=120)
                    stage = "prompt"
                elif run % 2 == 1:
                    x.key(window, "Return")
                    stage = "animation"
                time.sleep(rng.uniform(0.0, 2.0))
                code, took = close_and_wait(x, proc, window)
                if code != 0:
                    failures.append((run, stage, code))
                longest[stage] = max(longest.get(stage, 0.0), took)
            wait_until_no_window(x, "Untitled")
    print("longest close by stage:",
          ", ".join(f"{stage} {seconds * 1000:.0f} ms" for stage, seconds in longest.items()))
    assert not failures, f"non-zero exits: {failures}"


check("a whole run typed through", whole_run_typed_through)
check("Ctrl+Break and Alt+F4 end the program", keys_that_end_the_program)
check("50 closes at random moments", close_at_random_moments)

check.finish()
