"""Whole-run measurement of the real program on a private virtual display (not a test).

Measures in one run on one machine:
- the time from Enter to the final prompt, against 42,207 x the median 1 ms sleep measured
  with the program's own timer settings (goal: at most 1.05), and against the ideal 42.207 s;
- the program's CPU use while idle at the title prompt and during the animation, against a
  minimal FreeGLUT program that shows a 640 x 480 texture at the same cadence (goal: at most
  1.2 times the minimal program's).

Usage: python3 bench/whole_run.py --build-dir build/release-bench
"""

import argparse
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "window"))
from xsession import XSession  # noqa: E402

STEPS = 42207  # passes through the animation's 1 ms delay, all 18 flights
TICKS = os.sysconf("SC_CLK_TCK")
WHITE = b"\xff\xff\xff"


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime + stime


def cpu_share(pid, seconds):
    before, start = cpu_seconds(pid), time.time()
    time.sleep(seconds)
    return (cpu_seconds(pid) - before) / (time.time() - start)


def prompt_shown(rgb):
    y0 = 29 * 16
    return any(WHITE in rgb[(y * 640) * 3:(y * 640 + 16) * 3] for y in range(y0, y0 + 16))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--idle-seconds", type=float, default=10)
    args = parser.parse_args()
    program = os.path.join(args.build_dir, "trajectory")
    sleep_probe = os.path.join(args.build_dir, "bench", "sleep_probe")
    minimal = os.path.join(args.build_dir, "bench", "minimal_glut")

    sleep_ms = float(subprocess.check_output([sleep_probe]).decode())
    with XSession() as x:
        proc = x.start([minimal])
        x.wait_for_window("minimal")
        time.sleep(1)
        minimal_share = cpu_share(proc.pid, args.idle_seconds)
        proc.kill()
        proc.wait()

        proc = x.start([program])
        window = x.wait_for_window("Untitled")
        x.wait_for_size(window, (640, 480), timeout=10)
        time.sleep(1)
        idle_share = cpu_share(proc.pid, args.idle_seconds)

        x.key(window, "Return")
        enter = time.time()
        cpu_at_enter = cpu_seconds(proc.pid)
        # Polled every 0.1 s: finer polling only takes processor time from the program.
        while not prompt_shown(x.screenshot(window)[2]):
            time.sleep(0.1)
            if time.time() - enter > 300:
                raise RuntimeError("no final prompt")
        run_seconds = time.time() - enter
        animation_share = (cpu_seconds(proc.pid) - cpu_at_enter) / run_seconds
        x.key(window, "space")
        proc.wait(10)

    floor = STEPS * sleep_ms / 1000
    print(f"median 1 ms sleep:            {sleep_ms:.4f} ms")
    print(f"Enter to prompt:              {run_seconds:.2f} s")
    print(f"  against {STEPS} sleeps:      {floor:.2f} s  ratio {run_seconds / floor:.3f}"
          f" (goal <= 1.05)")
    print(f"  against the ideal 42.207 s: ratio {run_seconds / 42.207:.3f}")
    print(f"CPU, minimal toolkit program: {minimal_share * 100:.1f} % of a core")
    print(f"CPU, idle at the title:       {idle_share * 100:.1f} %  ratio"
          f" {idle_share / minimal_share:.2f} (goal <= 1.2)")
    print(f"CPU, during the animation:    {animation_share * 100:.1f} %  ratio"
          f" {animation_share / minimal_share:.2f} (goal <= 1.2)")


if __name__ == "__main__":
    main()
