"""Whole-run measurement of the real program on a private virtual display (not a test).

Measures the program and its floor in the same run, on one virtual display:
- CPU while idle: the program at its title prompt, the floor showing its picture;
- CPU during the animation: the program from Enter to the final prompt, the floor while a new
  picture arrives every 32 ms;
- resident, private and private dirty memory (/proc/<pid>/smaps_rollup) of both, read at the
  same moments: with the program at its title prompt and at its final prompt;
- the CPU used before the window appears (bench/window_appears.cpp reads it the moment the X
  server maps the window), and the time from launch to the window and to the first picture:
  medians of a few launches of each, the program's times without its wait for the next whole
  second of the wall clock;
- the animation's pace: Enter to the final prompt against 42,207 x the median 1 ms sleep
  measured with the program's own timer settings, and against the ideal 42.207 s; the CPU
  share of that loop of 1 ms sleeps is also added to the floor's animation, as a second
  reference: the program's pace needs such a loop besides showing its pictures.

The floor (bench/minimal_glut.cpp) does exactly the work the program needs to show its
pictures, with the same shader-cache setting of the OpenGL library: a 640 x 480 double-buffered window with a depth buffer, a 640 x 480 texture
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
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "window"))
from xsession import XSession  # noqa: E402

STEPS = 42207  # passes through the animation's 1 ms delay, all 18 flights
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
    """Time on a CPU of the whole process, every thread included, to the nanosecond: the
    scheduler's own count per thread. utime + stime in /proc/<pid>/stat counts 10 ms ticks,
    too coarse for a process that uses a few milliseconds a second."""
    total = 0
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                total += int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass  # a thread that ended meanwhile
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

    def __init__(self, x, argv, title, window_appears):
        self.x = x
        # The watcher sees the window's map from the X server itself, the moment it happens,
        # and reads the program's CPU then; polling from here would see it late.
        watcher = x.start([window_appears, title], stdin=subprocess.PIPE, text=True)
        if watcher.stdout.readline().strip() != "ready":
            raise RuntimeError("window_appears did not start")
        self.launched, self.launched_wall = time.monotonic(), time.time()
        self.proc = x.start(argv)
        self.pid = self.proc.pid
        watcher.stdin.write(f"{self.pid}\n")
        watcher.stdin.flush()
        try:
            appeared, cpu_ms = watcher.communicate(timeout=30)[0].split()
        except subprocess.TimeoutExpired:
            watcher.kill()
            watcher.wait()
            raise RuntimeError(f"no window {title!r}")
        self.window_ms = (float(appeared) - self.launched) * 1000
        self.window_cpu_ms = float(cpu_ms)
        self.window = x.wait_for_window(title)
        while not any_white(x.screenshot(self.window)[2]):
            if time.monotonic() - self.launched > 30:
                raise RuntimeError(f"no picture in {title!r}")
        self.picture_ms = (time.monotonic() - self.launched) * 1000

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
    print(f"{label:<42} {program:>12} {floor:>12} {ratio:>8}  {goal}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--idle-seconds", type=float, default=10)
    parser.add_argument("--floor-animation-seconds", type=float, default=20)
    parser.add_argument("--launches", type=int, default=5,
                        help="launches of each, one after the other, for the start-up medians")
    args = parser.parse_args()
    program = os.path.join(args.build_dir, "trajectory")
    sleep_probe = os.path.join(args.build_dir, "bench", "sleep_probe")
    minimal = os.path.join(args.build_dir, "bench", "minimal_glut")
    window_appears = os.path.join(args.build_dir, "bench", "window_appears")

    # The program switches the OpenGL library's shader cache off (its writer thread, of the
    # lowest priority, held a closed window on screen on a busy machine), so it compiles its
    # few shaders at every start: the floor does the same work. env execs the floor in its
    # own process, so the pid is the floor's.
    floor_argv = ["env", "MESA_SHADER_CACHE_DISABLE=true", minimal]

    load_before = os.getloadavg()
    sleep_ms, pacing = sleep_loop(sleep_probe)
    with XSession() as x:
        # The floor first, alone: idle, then animating, then idle again. It stays open, idle
        # (using nothing), while the program runs, so that the memory of both is read at the same
        # moments, with the same other processes sharing their libraries.
        floor = Launch(x, floor_argv, "minimal", window_appears)
        prog = None
        try:
            time.sleep(1)
            floor_idle = cpu_share(floor.pid, args.idle_seconds)
            x.key(floor.window, "Return")
            time.sleep(1)
            _, floor_animation = floor.watch(seconds=args.floor_animation_seconds)
            x.key(floor.window, "Return")
            floor_after_animation = memory_mb(floor.pid)

            prog = Launch(x, [program], "Untitled", window_appears)
            x.wait_for_size(prog.window, (640, 480), timeout=10)
            time.sleep(1)
            idle = cpu_share(prog.pid, args.idle_seconds)
            idle_memory, floor_memory = memory_mb(prog.pid), memory_mb(floor.pid)
            x.key(prog.window, "Return")
            run_seconds, animation = prog.watch(until=final_prompt_shown)
            # At the final prompt the program waits as it did at the title: measured the same
            # way, after the same spell of waiting.
            time.sleep(1)
            idle_at_end = cpu_share(prog.pid, args.idle_seconds)
            animation_memory = memory_mb(prog.pid)
            floor_memory_then = memory_mb(floor.pid)
            x.key(prog.window, "space")
            prog.proc.wait(10)
        finally:
            if prog is not None:
                prog.end()
            floor.end()

        # Start-up, taken apart from the rest: each launched in turn, then ended.
        launches = {"floor": [], "program": []}
        for _ in range(args.launches):
            for name, argv, title in (("floor", floor_argv, "minimal"),
                                      ("program", [program], "Untitled")):
                launch = Launch(x, argv, title, window_appears)
                launch.end()
                # The program's start-up waits for the next whole second of the wall clock.
                wait_ms = 1000 - (launch.launched_wall * 1000) % 1000 if name == "program" else 0
                launches[name].append((launch.window_cpu_ms, launch.window_ms - wait_ms,
                                       launch.picture_ms - wait_ms))
    load_after = os.getloadavg()

    pace_floor = STEPS * sleep_ms / 1000
    print(f"load average (1 min) before and after: {load_before[0]:.2f}, {load_after[0]:.2f}"
          f" on {os.cpu_count()} cores")
    print(f"median 1 ms sleep: {sleep_ms:.4f} ms")
    print()
    row("measure", "program", "floor", "ratio", "goal")
    row("CPU idle (% of a core)", f"{idle * 100:.2f} %", f"{floor_idle * 100:.2f} %", "",
        f"program <= {GOAL_IDLE_PERCENT:g} % {verdict(idle * 100 <= GOAL_IDLE_PERCENT)}")
    row("  the same at the final prompt", f"{idle_at_end * 100:.2f} %", "", "",
        f"(reported; {verdict(idle_at_end * 100 <= GOAL_IDLE_PERCENT)})")
    ratio = animation / floor_animation
    row("CPU during the animation", f"{animation * 100:.1f} %", f"{floor_animation * 100:.1f} %",
        f"{ratio:.2f}", f"<= {GOAL_ANIMATION_RATIO:g} {verdict(ratio <= GOAL_ANIMATION_RATIO)}")
    paced = floor_animation + pacing
    row("  floor plus a loop of 1 ms sleeps", "", f"{paced * 100:.1f} %",
        f"{animation / paced:.2f}", f"(reported; the loop alone: {pacing * 100:.1f} %)")
    for label, program_memory, floor_then in (
            ("at the title", idle_memory, floor_memory),
            ("at the final prompt", animation_memory, floor_memory_then)):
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
    medians = {name: [statistics.median(run[i] for run in runs) for i in range(3)]
               for name, runs in launches.items()}
    (p_cpu, p_window, p_picture), (f_cpu, f_window, f_picture) = (medians["program"],
                                                                  medians["floor"])
    print(f"start-up, medians of {args.launches} launches of each:")
    row("CPU before the window appears", f"{p_cpu:.0f} ms", f"{f_cpu:.0f} ms", "",
        f"program's own (the difference, {p_cpu - f_cpu:+.0f} ms) <= {GOAL_STARTUP_CPU_MS} ms"
        f" {verdict(p_cpu - f_cpu <= GOAL_STARTUP_CPU_MS)}")
    row("launch to the window", f"{p_window:.0f} ms", f"{f_window:.0f} ms", "",
        "(reported; the program's without its wait for the next second)")
    row("launch to the first picture", f"{p_picture:.0f} ms", f"{f_picture:.0f} ms", "",
        "(reported; the same)")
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
