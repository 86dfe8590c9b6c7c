"""Endings nobody asked for: the X server killed under the program, and its window destroyed.

The display lost, at the title prompt, during the animation, with the "Unhandled Error" box
open, in full screen and at the final prompt, ten times each on a server of its own: every run
ends within 1 s with exit code 1 (never by a signal, so no core dump), one line on standard
error says the display was lost, and no process of the program is left.

The window destroyed (XDestroyWindow, as xdotool's windowclose does it) at the title prompt,
during the animation and at the final prompt: exit code 0 within 1 s, every time.

Run: PYTHONPATH=tests python3 tests/window/test_endings.py --build-dir <build folder>"""

import glob
import os
import random
import signal
import time

from harness.checks import Checks, parse_args, wait_until
from harness.processes import processes_marked
from harness.xsession import (OutputLines, Running, XSession, text_cell, wait_exit,
                              wait_for_titled_window, wait_until_no_window)

args = parse_args()
PROGRAM = os.path.join(args.build_dir, "trajectory")
PROBE = os.path.join(args.build_dir, "tests", "window", "window_probe")
SCREEN = (1280, 1024)
WHITE = b"\xff\xff\xff"
LOSSES_PER_STAGE = 10
DESTRUCTIONS_PER_STAGE = 5
# Both endings must come within this; measured from the signal or the request to the end of
# the process as waitpid sees it.
LIMIT_S = 1.0
# Each process of a run carries this in its environment, children included, so that whatever
# outlives the program is found by it.
MARKER = "WINDOW_TEST_RUN"
rng = random.Random(int(os.environ.get("ENDINGS_SEED", "1")))
check = Checks()


# ---- the stages -----------------------------------------------------------------------------
# Each takes the session, the running program's window and its output, and returns once the
# program stands at that stage.
def title_prompt(x, window, output):
    x.wait_for_size(window, (640, 480), timeout=10)
    # Row 7: "? " and the line editor's cursor after it.
    wait_until(lambda: WHITE in text_cell(x.screenshot(window)[2], 3, 7),
               "the title prompt's cursor", timeout=15)


def animation(x, window, output):
    title_prompt(x, window, output)
    x.key(window, "Return")
    first = x.screenshot(window)[2]
    wait_until(lambda: x.screenshot(window)[2] != first, "the animation to run")


def error_box(x, window, output):
    wait_for_titled_window(x, "Unhandled Error #5")


def full_screen(x, window, output):
    title_prompt(x, window, output)
    x.key(window, "alt+Return")
    x.wait_for_size(window, SCREEN, timeout=5)


def final_prompt(x, window, output):
    output.wait_for("final", timeout=15)
    x.wait_for_size(window, (640, 480), timeout=10)
    # "Press any key to continue" in white on the bottom row.
    wait_until(lambda: WHITE in text_cell(x.screenshot(window)[2], 1, 30),
               "Press any key to continue", timeout=10)


# (stage, program, how to get there, longest random wait there in s: a moment within the
# stage, not always its first)
LOSS_STAGES = [
    ("the title prompt", [PROGRAM], title_prompt, 0.3),
    ("the animation", [PROGRAM], animation, 1.0),
    ("the error box", [PROBE, "error"], error_box, 0.3),
    ("full screen", [PROGRAM], full_screen, 0.3),
    ("the final prompt", [PROBE, "final"], final_prompt, 0.3),
]
DESTROY_STAGES = [stage for stage in LOSS_STAGES
                  if stage[0] in ("the title prompt", "the animation", "the final prompt")]




def leftovers(marker):
    """What is still running of the program a moment after its end (its children may take
    that moment to see it); each is killed, so no test leaves one behind."""
    try:
        wait_until(lambda: not processes_marked(MARKER, marker), "", timeout=LIMIT_S)
        return []
    except AssertionError:
        pass
    left = []
    for pid in processes_marked(MARKER, marker):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                name = f.read().split(b"\0")[0].decode(errors="replace")
            left.append(f"{pid} {name}")
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass
    return left


def ending_of(proc, started, marker):
    """(exit code, seconds from started to the end, leftovers); code None if the process
    outlived 5 s and was killed."""
    try:
        code, _ = wait_exit(proc, 5)
    except AssertionError:
        code = None
    took = time.time() - started
    return code, took, leftovers(marker)


# ---- the display lost -----------------------------------------------------------------------
def lose_display(stage, argv, reach, wait_s, run):
    """One run: the program at the stage, the X server killed. Returns what went wrong, or
    None, and the seconds the program took to end."""
    marker = f"{os.getpid()}-loss-{run}"
    with XSession(*SCREEN) as x:
        with Running(x, argv, extra_env={MARKER: marker}, cwd=x.tmp) as proc:
            output = OutputLines(proc)
            errors = OutputLines(proc, "stderr")
            window = x.wait_for_window("Untitled")
            reach(x, window, output)
            time.sleep(rng.uniform(0, wait_s))
            sent = x.kill_server()
            code, took, left = ending_of(proc, sent, marker)
            errors.ended.wait(LIMIT_S)
            said = [line for line in errors.lines if line.strip()]
            cores = glob.glob(os.path.join(x.tmp, "core*"))
    wrong = []
    if code is None:
        wrong.append("still running 5 s after the server went")
    elif code < 0:
        wrong.append(f"ended by signal {-code}")
    elif code != 1:
        wrong.append(f"exit code {code}")
    if code is not None and took > LIMIT_S:
        wrong.append(f"took {took:.2f} s")
    if len(said) != 1 or "display was lost" not in said[0]:
        wrong.append(f"standard error said {said!r}, not one line that the display was lost")
    if left:
        wrong.append(f"left running: {left}")
    if cores:
        wrong.append(f"core dumps: {cores}")
    return ("; ".join(wrong) or None), took


def display_lost_at_every_stage():
    failures, longest = [], {}
    for stage, argv, reach, wait_s in LOSS_STAGES:
        for run in range(LOSSES_PER_STAGE):
            wrong, took = lose_display(stage, argv, reach, wait_s, f"{len(longest)}-{run}")
            longest[stage] = max(longest.get(stage, 0.0), took)
            if wrong:
                failures.append(f"{stage}, run {run + 1}: {wrong}")
                print(f"  {stage}, run {run + 1}: {wrong}", flush=True)
    print("  longest end by stage: " + ", ".join(f"{stage} {seconds * 1000:.0f} ms"
                                                 for stage, seconds in longest.items()),
          flush=True)
    runs = len(LOSS_STAGES) * LOSSES_PER_STAGE
    assert not failures, f"{len(failures)} of {runs} runs went wrong: " + " | ".join(failures[:5])


# ---- the window destroyed -------------------------------------------------------------------
def window_destroyed_at_every_stage():
    failures, longest = [], {}
    with XSession(*SCREEN) as x:
        for stage, argv, reach, wait_s in DESTROY_STAGES:
            for run in range(DESTRUCTIONS_PER_STAGE):
                marker = f"{os.getpid()}-destroy-{stage}-{run}"
                with Running(x, argv, extra_env={MARKER: marker}, cwd=x.tmp) as proc:
                    output = OutputLines(proc)
                    window = x.wait_for_window("Untitled")
                    reach(x, window, output)
                    time.sleep(rng.uniform(0, wait_s))
                    asked = time.time()
                    x.run(["xdotool", "windowclose", str(window)])
                    code, took, left = ending_of(proc, asked, marker)
                wrong = []
                if code is None:
                    wrong.append("still running 5 s after its window went")
                elif code != 0:
                    wrong.append(f"exit code {code}" if code > 0 else f"signal {-code}")
                if code is not None and took > LIMIT_S:
                    wrong.append(f"took {took:.2f} s")
                if left:
                    wrong.append(f"left running: {left}")
                longest[stage] = max(longest.get(stage, 0.0), took)
                if wrong:
                    failures.append(f"{stage}, run {run + 1}: {'; '.join(wrong)}")
                    print(f"  {failures[-1]}", flush=True)
                wait_until_no_window(x, "Untitled")
    print("  longest end by stage: " + ", ".join(f"{stage} {seconds * 1000:.0f} ms"
                                                 for stage, seconds in longest.items()),
          flush=True)
    runs = len(DESTROY_STAGES) * DESTRUCTIONS_PER_STAGE
    assert not failures, f"{len(failures)} of {runs} runs went wrong: " + " | ".join(failures[:5])


check(f"the display lost at each of {len(LOSS_STAGES)} stages, {LOSSES_PER_STAGE} times each",
      display_lost_at_every_stage)
check(f"the window destroyed at each of {len(DESTROY_STAGES)} stages, "
      f"{DESTRUCTIONS_PER_STAGE} times each", window_destroyed_at_every_stage)

check.finish()
