"""The window itself, with the probe program: title and size, the picture on screen pixel
for pixel, following the frame size, snapping back after a resize, and the close button."""

import os
import time

from harness.checks import Checks, parse_args
from harness.xsession import Running, XSession, close_and_wait, wait_until_no_window

args = parse_args()
PROBE = os.path.join(args.build_dir, "tests", "window", "window_probe")
PROGRAM = os.path.join(args.build_dir, "trajectory")
check = Checks()


def start_screen_in_untitled_640x400_window():
    with XSession(window_manager=args.window_manager) as x, Running(x, [PROBE, "idle"]) as proc:
        window = x.wait_for_window("Untitled")
        assert x.window_size(window) == (640, 400), x.window_size(window)
        time.sleep(0.5)
        width, height, rgb = x.screenshot(window)
        assert (width, height) == (640, 400)
        # The untouched start-up screen: light-grey spaces on black, no cursor shown.
        assert rgb == bytes(640 * 400 * 3), "start-up screen is not blank black"
        assert close_and_wait(x, proc, window)[0] == 0


def window_follows_mode_12_and_snaps_back_after_resize():
    with XSession(window_manager=args.window_manager) as x, Running(x, [PROBE, "mode12"]) as proc:
        window = x.wait_for_window("Untitled")
        x.wait_for_size(window, (640, 480), timeout=5)
        x.resize_window(window, 800, 600)
        start = time.time()
        # The resize arrives first, then presentation sizes the window back.
        x.wait_for_size(window, (640, 480), timeout=1.5)
        assert time.time() - start < 1.0, "took longer than a second to snap back"
        assert close_and_wait(x, proc, window)[0] == 0


def picture_appears_exactly_as_the_page_through_its_palette():
    with XSession(window_manager=args.window_manager) as x:
        expected_path = os.path.join(x.tmp, "expected.rgb")
        with Running(x, [PROBE, "picture", expected_path]) as proc:
            window = x.wait_for_window("Untitled")
            x.wait_for_size(window, (640, 480), timeout=5)
            deadline = time.time() + 10
            while not os.path.exists(expected_path) and time.time() < deadline:
                time.sleep(0.05)
            with open(expected_path, "rb") as f:
                expected = f.read()
            # Frames arrive within about 32 ms plus a redisplay; allow for a slow machine.
            shot = None
            deadline = time.time() + 5
            while time.time() < deadline:
                shot = x.screenshot(window)
                if shot[2] == expected:
                    break
                time.sleep(0.1)
            width, height, rgb = shot
            assert (width, height) == (640, 480), (width, height)
            if rgb != expected:
                wrong = sum(1 for i in range(0, len(rgb), 3) if rgb[i:i + 3] != expected[i:i + 3])
                raise AssertionError(f"{wrong} pixels differ from the page")
            assert close_and_wait(x, proc, window)[0] == 0


def close_ends_the_process_with_zero():
    """Five closes, each ending the process with 0 (within close_and_wait's 5 s, or it fails).
    The 100 ms goal is measured by bench/drivers/close_latency.py, not asserted here."""
    with XSession(window_manager=args.window_manager) as x:
        took_ms = []
        for attempt in range(5):
            with Running(x, [PROBE, "idle"]) as proc:
                window = x.wait_for_window("Untitled")
                time.sleep(0.3)
                code, took = close_and_wait(x, proc, window)
                assert code == 0, f"exit code {code}"
                took_ms.append(round(took * 1000))
            wait_until_no_window(x, "Untitled")
        print(f"  closes took {took_ms} ms", flush=True)


def every_thread_can_end_at_once():
    """The process ends only when every thread has ended, and the window goes only then. A
    thread of the lowest priority (the OpenGL library's shader cache writer runs as one) was
    seen to wait seconds for the processor on a busy machine, holding the window on screen
    after a close: the program makes none."""
    with XSession(window_manager=args.window_manager) as x, Running(x, [PROGRAM]) as proc:
        window = x.wait_for_window("Untitled")
        x.wait_for_size(window, (640, 480), timeout=10)  # the OpenGL library is at work
        lowly = []
        for tid in os.listdir(f"/proc/{proc.pid}/task"):
            with open(f"/proc/{proc.pid}/task/{tid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            nice, policy = int(fields[16]), os.sched_getscheduler(int(tid))
            if nice > 0 or policy in (os.SCHED_BATCH, os.SCHED_IDLE):
                with open(f"/proc/{proc.pid}/task/{tid}/comm") as f:
                    lowly.append((f.read().strip(), nice, policy))
        assert not lowly, f"threads of the lowest priority (name, nice, policy): {lowly}"
        assert close_and_wait(x, proc, window)[0] == 0


check("start screen in an Untitled 640x400 window", start_screen_in_untitled_640x400_window)
check("window follows mode 12 and snaps back", window_follows_mode_12_and_snaps_back_after_resize)
check("picture on screen equals the page", picture_appears_exactly_as_the_page_through_its_palette)
check("close ends the process with 0", close_ends_the_process_with_zero)
check("every thread of the program can end at once", every_thread_can_end_at_once)

check.finish()
