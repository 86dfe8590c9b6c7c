"""Whole-run measurement of the real program on a private virtual display (not a test).

Measures the program and its floor in the same run, on one virtual display:
- CPU while idle: the program at its title prompt, the floor showing its picture;
- CPU during the animation: the program from Enter to the final prompt, the floor while a new
  picture arrives every 32 ms;
- resident, private and private dirty memory (/proc/<pid>/smaps_rollup) of both, read at the
  same moments: with the program at its title prompt and at its final prompt;
- the CPU used before the window appears, and the time from launch to the window and to the
  first picture;
- the animation's pace: Enter to the final prompt against 42,207 x the median 1 ms sleep
  measured with the program's own timer settings, and against the ideal 42.207 s; the CPU
  share of that loop of 1 ms sleeps is also added to the floor's animation, as a second
  reference: the program's pace needs such a loop besides showing its pictures.

The floor (bench/minimal_glut.cpp) does exactly the work the program needs to show its
pictures: a 640 x 480 double-buffered window with a depth buffer, a 640 x 480 texture
uploaded and drawn only when a new picture arrives (every 32 ms during its animation), and
nothing at all while idle. It runs first, alone, for its CPU figures, then stays open and idle
while the program runs.

Both animations are watched the same way (a screenshot every 0.1 s), so the watching costs both
the same. The machine may be shared: the load average is printed with the figures, and the
ratios, measured minutes apart in the same run, are the figures to compare.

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
WATCH_SECONDS = 0.1  # screenshot interval while an animation runs

# Goals of the measurement: (name, limit); ratios are program / floor.
GOAL_IDLE_PERCENT = 1.0
GOAL_ANIMATION_RATIO = 1.1
GOAL_RESIDENT_RATIO = 1.05
GOAL_PRIVATE_RATIO = 1.1
GOAL_STARTUP_CPU_MS = 50
GOAL_PACE_RATIO = 1.05


def cpu_seconds(pid):
    """User and system time of the whole process, every thread included."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime + stime


def cpu_seconds_fine(pid):
    """The same to the nanosecond (from every thread's schedstat), for short spans; threads
    that have ended are not counted, so only for spans in which none end."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except FileNotFoundError:
            pass
    return total / 1e9


def cpu_share(pid, seconds):
    before, start = cpu_seconds(pid), time.time()
    time.sleep(seconds)
    return (cpu_seconds(pid) - before) / (time.time() - start)


def memory_mb(pid):
    """(resident, private, private dirty) in MB from smaps_rollup: Rss; Private_Clean +
    Private_Dirty; Private_Dirty alone. A library page counts as private while no other process
    maps it, so the first two depend on what else runs (on this machine: other programs using
    the same software OpenGL); the pages a process wrote itself (private dirty) do not."""
    values = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            key, _, rest = line.partition(":")
            parts = rest.split()
            if len(parts) == 2 and parts[1] == "kB":
                values[key] = int(parts[0])
    return (values["Rss"] / 1024, (values["Private_Clean"] + values["Private_Dirty"]) / 1024,
            values["Private_Dirty"] / 1024)


def sleep_loop(sleep_probe):
    """Runs the sleep probe: (its median 1 ms sleep in ms, the CPU share of its loop of 1 ms
    sleeps). The animation's pace needs such a loop on top of showing the pictures."""
    start = time.time()
    proc = subprocess.Popen([sleep_probe], stdout=subprocess.PIPE)
    output = proc.stdout.read()
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.time() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        raise RuntimeError(f"{sleep_probe} ended with {proc.returncode}")
    return float(output.decode()), (usage.ru_utime + usage.ru_stime) / elapsed


def any_white(rgb):
    return WHITE in rgb


def final_prompt_shown(rgb):
    """White pixels in the bottom text row of the 640 x 480 page: "Press any key to continue"."""
    y0 = 29 * 16
    return any(WHITE in rgb[(y * 640) * 3:(y * 640 + 16) * 3] for y in range(y0, y0 + 16))


class Launch:
    """A program started on the display, with the moments of its start-up."""

    def __init__(self, x, argv, title):
        self.x = x
        self.launched = time.time()
        self.proc = x.start(argv)
        self.pid = self.proc.pid
        # The window: polled every 10 ms, the program's CPU read the moment it is seen.
        while True:
            windows = x.find_windows(title)
            if windows:
                break
            time.sleep(0.01)
            if self.proc.poll() is not None:
                raise RuntimeError(f"{argv[0]} ended with {self.proc.returncode}")
            if time.time() - self.launched > 30:
                raise RuntimeError(f"no window {title!r}")
        self.window_cpu_ms = cpu_seconds_fine(self.pid) * 1000
        self.window_ms = (time.time() - self.launched) * 1000
        self.window = windows[0]
        while not any_white(x.screenshot(self.window)[2]):
            if time.time() - self.launched > 30:
                raise RuntimeError(f"no picture in {title!r}")
        self.picture_ms = (time.time() - self.launched) * 1000

    def watch(self, seconds=None, until=None, limit=300):
        """Screenshots every WATCH_SECONDS for seconds, or until until(rgb) holds; returns
        (elapsed seconds, CPU share of the process meanwhile)."""
        start, cpu_before = time.time(), cpu_seconds(self.pid)
        while True:
            rgb = self.x.screenshot(self.window)[2]
            elapsed = time.time() - start
            if until is not None and until(rgb):
                break
            if seconds is not None and elapsed >= seconds:
                break
            if elapsed > limit:
                raise RuntimeError("the awaited picture did not come")
            time.sleep(WATCH_SECONDS)
        elapsed = time.time() - start
        return elapsed, (cpu_seconds(self.pid) - cpu_before) / elapsed

    def end(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()


def row(label, program, floor, ratio, goal):
    print(f"{label:<38} {program:>12} {floor:>12} {ratio:>8}  {goal}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--idle-seconds", type=float, default=10)
    parser.add_argument("--floor-animation-seconds", type=float, default=20)
    args = parser.parse_args()
    program = os.path.join(args.build_dir, "trajectory")
    sleep_probe = os.path.join(args.build_dir, "bench", "sleep_probe")
    minimal = os.path.join(args.build_dir, "bench", "minimal_glut")

    load_before = os.getloadavg()
    sleep_ms, pacing = sleep_loop(sleep_probe)
    with XSession() as x:
        # The floor first, alone: idle, then animating, then idle again. It stays open, idle
        # (using nothing), while the program runs, so that the memory of both is read at the same
        # moments, with the same other processes sharing their libraries.
        floor = Launch(x, [minimal], "minimal")
        prog = None
        try:
            time.sleep(1)
            floor_idle = cpu_share(floor.pid, args.idle_seconds)
            x.key(floor.window, "Return")
            time.sleep(1)
            _, floor_animation = floor.watch(seconds=args.floor_animation_seconds)
            x.key(floor.window, "Return")
            floor_after_animation = memory_mb(floor.pid)

            prog = Launch(x, [program], "Untitled")
            # Start-up waits for the next whole second of the wall clock.
            second_wait_ms = 1000 - (prog.launched * 1000) % 1000
            x.wait_for_size(prog.window, (640, 480), timeout=10)
            time.sleep(1)
            idle = cpu_share(prog.pid, args.idle_seconds)
            idle_memory, floor_memory = memory_mb(prog.pid), memory_mb(floor.pid)
            x.key(prog.window, "Return")
            run_seconds, animation = prog.watch(until=final_prompt_shown)
            animation_memory = memory_mb(prog.pid)
            floor_memory_then = memory_mb(floor.pid)
            x.key(prog.window, "space")
            prog.proc.wait(10)
        finally:
            if prog is not None:
                prog.end()
            floor.end()
    load_after = os.getloadavg()

    pace_floor = STEPS * sleep_ms / 1000
    print(f"load average (1 min) before and after: {load_before[0]:.2f}, {load_after[0]:.2f}"
          f" on {os.cpu_count()} cores")
    print(f"median 1 ms sleep: {sleep_ms:.4f} ms")
    print()
    row("measure", "program", "floor", "ratio", "goal")
    row("CPU idle (% of a core)", f"{idle * 100:.2f} %", f"{floor_idle * 100:.2f} %", "",
        f"program <= {GOAL_IDLE_PERCENT:g} % {verdict(idle * 100 <= GOAL_IDLE_PERCENT)}")
    ratio = animation / floor_animation
    row("CPU during the animation", f"{animation * 100:.1f} %", f"{floor_animation * 100:.1f} %",
        f"{ratio:.2f}", f"<= {GOAL_ANIMATION_RATIO:g} {verdict(ratio <= GOAL_ANIMATION_RATIO)}")
    paced = floor_animation + pacing
    row("  floor plus a loop of 1 ms sleeps", "", f"{paced * 100:.1f} %",
        f"{animation / paced:.2f}", f"(reported; the loop alone: {pacing * 100:.1f} %)")
    for label, program_memory, floor_then in (
            ("at the title", idle_memory, floor_memory),
            ("at the end", animation_memory, floor_memory_then)):
        for index, kind, goal in ((0, "resident", GOAL_RESIDENT_RATIO),
                                  (1, "private", GOAL_PRIVATE_RATIO),
                                  (2, "private dirty", GOAL_PRIVATE_RATIO)):
            ratio = program_memory[index] / floor_then[index]
            row(f"{kind} memory, {label}", f"{program_memory[index]:.1f} MB",
                f"{floor_then[index]:.1f} MB", f"{ratio:.3f}",
                f"<= {goal:g} {verdict(ratio <= goal)}")
    print(f"  (the floor's memory read at the same moments; its own right after its animation:"
          f" {floor_after_animation[0]:.1f} / {floor_after_animation[1]:.1f} /"
          f" {floor_after_animation[2]:.1f} MB)")
    own_ms = prog.window_cpu_ms - floor.window_cpu_ms
    row("CPU before the window appears", f"{prog.window_cpu_ms:.0f} ms",
        f"{floor.window_cpu_ms:.0f} ms", "",
        f"program's own (the difference, {own_ms:+.0f} ms) <= {GOAL_STARTUP_CPU_MS} ms"
        f" {verdict(own_ms <= GOAL_STARTUP_CPU_MS)}")
    row("launch to the window", f"{prog.window_ms:.0f} ms", f"{floor.window_ms:.0f} ms", "",
        f"(reported; {second_wait_ms:.0f} ms of the program's is its wait for the next second)")
    row("launch to the first picture", f"{prog.picture_ms:.0f} ms", f"{floor.picture_ms:.0f} ms",
        "", "(reported)")
    print()
    ratio = run_seconds / pace_floor
    print(f"Enter to the final prompt: {run_seconds:.2f} s; against {STEPS} x the 1 ms sleep"
          f" ({pace_floor:.2f} s): ratio {ratio:.3f}, goal <= {GOAL_PACE_RATIO:g}"
          f" {verdict(ratio <= GOAL_PACE_RATIO)}; against the ideal 42.207 s:"
          f" ratio {run_seconds / 42.207:.3f}")


def verdict(met):
    return "met" if met else "MISSED"


if __name__ == "__main__":
    main()
