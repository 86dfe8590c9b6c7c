"""Whole-run measurement of the real program on a private virtual display (not a test).

Measures the program and its floors in the same run, on one virtual display with openbox:
- CPU while idle: the program at its title prompt and at its final prompt, the floor showing its
  picture; per thread, with each thread's wake-ups per second, and the one thread that woke
  most at each prompt against the goal;
- CPU during the animation: a spell of the program's animation (from a second after Enter),
  against the floor while a new picture arrives every 32 ms; per thread, and the X server's CPU
  in both spells (the desktop pays it too). No screenshots are taken during these spells: each
  costs the X server a copy of the window;
- the animation in full screen, stretched over the virtual screen (1280 x 1024), per thread;
- key to screen: keys typed through the X test extension at the title prompt, each timed until
  the X server's first damage report for the window (bench/key_latency.cpp), against a minimal
  FreeGLUT program that changes and redraws its picture on each key (bench/key_floor.cpp);
- resident, private and private dirty memory (/proc/<pid>/smaps_rollup) of the program and the
  floor, read at the same moments: with the program at its title prompt and at its final prompt;
- the CPU used before the window appears (bench/window_appears.cpp reads it the moment the X
  server maps the window), and the time from launch to the window and to the first picture:
  medians of a few launches of each, the program's times without its wait for the next whole
  second of the wall clock;
- the animation's pace: Enter to the final prompt against 42,207 x the median 1 ms sleep
  measured with the program's own timer settings, and against the ideal 42.207 s; the CPU
  share of that loop of 1 ms sleeps is also added to the floor's animation, as a second
  reference: the program's pace needs such a loop besides showing its pictures.
With --before-build-dir, an older build of the program is measured in the same run (idle, key
to screen, the animation windowed and in full screen) and shown beside it.

The floor (bench/minimal_glut.cpp) does what a program that redraws everything must do to show
the program's pictures, with the same shader-cache setting of the OpenGL library: a 640 x 480
double-buffered window with a depth buffer, a 640 x 480 texture uploaded and drawn only when a
new picture arrives (every 32 ms during its animation), and nothing at all while idle. It runs
first, alone, for its CPU figures, then stays open and idle while the program runs.

Threads by role: the program's own threads carry its name, the initial one is the WindowThread
and start-up starts the ProgramThread, the TimerThread and the MainLoopThread in that order;
the software renderer's rasteriser threads are llvmpipe-<n>. The machine may be shared: the
load average is printed with the figures, and the ratios, measured minutes apart in the same
run, are the figures to compare.

Usage: python3 bench/whole_run.py --build-dir build/release-bench [--before-build-dir DIR]
       python3 bench/whole_run.py --build-dir build/release-bench --only idle
(--only idle: the floor's idle and the program's two idle spells alone, measured as in the whole
run; the program still runs its animation to reach the final prompt, unmeasured.)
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
WATCH_SECONDS = 0.1  # screenshot interval while waiting for the final prompt
SCREEN = (1280, 1024)  # the virtual screen; full screen stretches the picture over it

# Goals of the measurement: (name, limit); ratios are program / floor.
GOAL_IDLE_PERCENT = 0.05  # the whole process, at the title prompt and at the final prompt
GOAL_IDLE_WAKEUPS = 1  # per second, the busiest single thread at each prompt
GOAL_ANIMATION_RATIO = 0.5
GOAL_SERVER_RATIO = 0.5  # the X server while the program animates / while the floor does
GOAL_PRODUCTION_PERCENT = 0.3  # the MainLoopThread during the animation
GOAL_RASTERISER_PERCENT = 1.0
GOAL_FULL_SCREEN_RATIO = 0.5  # against an older build (--before-build-dir)
GOAL_KEY_RATIO = 1.2  # key to screen, 95th percentile, against key_floor
GOAL_RESIDENT_RATIO = 1.05
GOAL_PRIVATE_RATIO = 1.1
GOAL_STARTUP_CPU_MS = 50
GOAL_PACE_RATIO = 1.05


def cpu_seconds(pid):
    """Time on a CPU of the whole process, every thread included, to the nanosecond: the
    scheduler's own count per thread. utime + stime in /proc/<pid>/stat counts 10 ms ticks,
    too coarse for a process that uses a few milliseconds a second."""
    return sum(cpu for cpu, _, _ in thread_stats(pid).values())


def thread_stats(pid):
    """{thread id: (CPU seconds, name, voluntary context switches)} for every thread of the
    process. A voluntary switch is the thread going to sleep, so each one is a wake-up to come:
    their rate is the thread's wake-ups per second."""
    stats = {}
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except FileNotFoundError:
        return stats
    for tid in tids:
        try:
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                cpu = int(f.read().split()[0]) / 1e9
            with open(f"/proc/{pid}/task/{tid}/comm") as f:
                name = f.read().strip()
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                switches = next(int(line.split()[1]) for line in f
                                if line.startswith("voluntary_ctxt_switches"))
        except (FileNotFoundError, ProcessLookupError, StopIteration):
            continue  # a thread that ended meanwhile
        stats[int(tid)] = (cpu, name, switches)
    return stats


def thread_cpu(pid):
    """{thread id: (CPU seconds, name)}."""
    return {tid: (cpu, name) for tid, (cpu, name, _) in thread_stats(pid).items()}


# The program's threads by role. Its own threads carry the program's name, the OpenGL library's
# rasteriser threads are llvmpipe-<n>. The initial thread is the WindowThread; start-up starts
# the ProgramThread first, then the TimerThread and the MainLoopThread, all before the window
# and so before the rasteriser threads. The ProgramThread starts the error reporter as the
# script begins, which may come before the other two: of those three, the MainLoopThread is the
# one that wakes (the TimerThread and the reporter sleep until the end).
ROLES = ("WindowThread", "ProgramThread", "TimerThread", "MainLoopThread", "rasteriser", "other")


def thread_roles(pid, before, after):
    name = after.get(pid, before.get(pid, (0, "", 0)))[1]
    rasteriser = [tid for tid, (_, n, _) in after.items() if n.startswith("llvmpipe")]
    first_rasteriser = min(rasteriser) if rasteriser else float("inf")
    early = sorted(tid for tid, (_, n, _) in after.items()
                   if tid != pid and n == name and tid < first_rasteriser)
    roles = {tid: "other" for tid in after}
    roles[pid] = "WindowThread"
    for tid in rasteriser:
        roles[tid] = "rasteriser"
    if early:
        roles[early[0]] = "ProgramThread"
        rest = early[1:]
        if rest:
            wakes = {tid: after[tid][2] - before.get(tid, (0, "", 0))[2] for tid in rest}
            main_loop = max(rest, key=lambda tid: wakes[tid])
            roles[main_loop] = "MainLoopThread"
            timer = [tid for tid in rest if tid != main_loop]
            if timer:
                roles[timer[0]] = "TimerThread"
    return roles


class Spell:
    """A stretch of time over which the program's threads and the X server are measured: CPU
    share per role and in all, wake-ups per second per role, the X server's CPU share."""

    def __init__(self, pid, server_pid):
        self.pid, self.server_pid = pid, server_pid
        self.before = thread_stats(pid)
        self.server_before = cpu_seconds(server_pid) if server_pid else 0
        self.start = time.time()

    def end(self):
        stats = thread_stats(self.pid)
        self.elapsed = time.time() - self.start
        roles = thread_roles(self.pid, self.before, stats)
        self.cpu = {role: 0.0 for role in ROLES}
        self.wakeups = {role: 0.0 for role in ROLES}
        self.thread_wakeups = {}  # thread id: (role, its name, wake-ups in the spell)
        for tid, (cpu, name, switches) in stats.items():
            earlier_cpu, _, earlier_switches = self.before.get(tid, (0, "", 0))
            self.cpu[roles[tid]] += (cpu - earlier_cpu) / self.elapsed
            self.wakeups[roles[tid]] += (switches - earlier_switches) / self.elapsed
            self.thread_wakeups[tid] = (roles[tid], name, switches - earlier_switches)
        self.total = sum(self.cpu.values())
        self.server = ((cpu_seconds(self.server_pid) - self.server_before) / self.elapsed
                       if self.server_pid else 0)
        return self

    def busiest_waker(self):
        """(role, name, wake-ups in the spell, per second) of the one thread that woke most.
        Per thread, not per role: the rasteriser role and "other" hold several threads, whose
        sum says nothing of how often any one of them wakes."""
        tid = max(self.thread_wakeups, key=lambda t: self.thread_wakeups[t][2])
        role, name, count = self.thread_wakeups[tid]
        return role, name, count, count / self.elapsed


def measure_spell(pid, server_pid, seconds):
    spell = Spell(pid, server_pid)
    time.sleep(seconds)
    return spell.end()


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


def key_latencies(x, key_latency, window, keys):
    """Milliseconds from each key typed into the window to its first drawing (key_latency)."""
    x.activate(window)
    # The pointer away from the window, so nothing but the key draws into it.
    x.run(["xdotool", "mousemove", str(SCREEN[0] - 1), str(SCREEN[1] - 1)], check=False)
    out = x.run([key_latency, str(window), str(keys)])
    values = [float(v) for v in out.split() if v != "none"]
    if len(values) < keys:
        raise RuntimeError(f"{keys - len(values)} of {keys} keys drew nothing")
    return values


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * len(ordered)))]


class ProgramRun:
    """The figures of one build of the program: idle at the title prompt, key to screen there,
    the animation windowed and in full screen (stretched), each with its threads, and the X
    server meanwhile."""

    def __init__(self, label):
        self.label = label


def measure_title(x, run, program, window_appears, args, key_latency, floor_pid=None):
    """Starts the program, measures it at the title prompt and types at it; returns the Launch
    at the title prompt, the line typed back to empty."""
    prog = Launch(x, [program], "Untitled", window_appears)
    x.wait_for_size(prog.window, (640, 480), timeout=10)
    time.sleep(1)
    run.idle = measure_spell(prog.pid, x.xvfb.pid, args.idle_seconds)
    run.idle_memory = memory_mb(prog.pid)
    run.floor_memory = memory_mb(floor_pid) if floor_pid else None
    run.keys = key_latencies(x, key_latency, prog.window, args.keys) if key_latency else None
    return prog


def measure_animation(x, prog, args):
    """Enter, then one spell of the animation without screenshots (they cost the X server
    too); returns (the Spell, the moment of Enter)."""
    x.key(prog.window, "Return")
    entered = time.time()
    time.sleep(1)
    return measure_spell(prog.pid, x.xvfb.pid, args.animation_seconds), entered


def measure_full_screen(x, program, window_appears, args):
    """The program in full screen, stretched over the whole virtual screen, animating."""
    prog = Launch(x, [program], "Untitled", window_appears)
    try:
        x.wait_for_size(prog.window, (640, 480), timeout=10)
        x.key(prog.window, "alt+Return")
        x.wait_for_size(prog.window, SCREEN, timeout=10)
        time.sleep(1)
        return measure_animation(x, prog, args)[0]
    finally:
        prog.end()


def measure_build(x, label, program, window_appears, args, key_latency):
    """What --before-build-dir measures of an older build: the same as of the program, but for
    memory, the final prompt, the pace and start-up."""
    run = ProgramRun(label)
    prog = measure_title(x, run, program, window_appears, args, key_latency)
    try:
        run.animation = measure_animation(x, prog, args)[0]
    finally:
        prog.end()
    run.full_screen = measure_full_screen(x, program, window_appears, args)
    return run


def print_threads(title, spells):
    """Per-thread CPU and wake-ups, one column per (label, Spell)."""
    print(title)
    header = f"  {'thread':<16}" + "".join(f" {label:>24}" for label, _ in spells)
    print(header)
    for role in ROLES:
        if all(spell.cpu[role] == 0 and spell.wakeups[role] == 0 for _, spell in spells):
            continue
        print(f"  {role:<16}" + "".join(
            f" {spell.cpu[role] * 100:>9.3f} % {spell.wakeups[role]:>7.1f} /s"
            for _, spell in spells))
    print(f"  {'whole process':<16}" + "".join(f" {spell.total * 100:>9.3f} %{'':>10}"
                                             for _, spell in spells))
    print(f"  {'X server':<16}" + "".join(f" {spell.server * 100:>9.3f} %{'':>10}"
                                        for _, spell in spells))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--before-build-dir",
                        help="an older build of the program, measured in the same run (idle, "
                             "key to screen, the animation windowed and in full screen) and "
                             "shown beside this one")
    parser.add_argument("--idle-seconds", type=float, default=10)
    parser.add_argument("--floor-animation-seconds", type=float, default=20)
    parser.add_argument("--animation-seconds", type=float, default=15,
                        help="the spell of the program's animation that is measured")
    parser.add_argument("--keys", type=int, default=40, help="keys typed for key to screen")
    parser.add_argument("--launches", type=int, default=5,
                        help="launches of each, one after the other, for the start-up medians")
    parser.add_argument("--only", choices=("idle",),
                        help="idle: only the program waiting at its title prompt and at its "
                             "final prompt, and the floor's idle (about a minute and a half)")
    args = parser.parse_args()
    program = os.path.join(args.build_dir, "trajectory")
    bench = os.path.join(args.build_dir, "bench")
    sleep_probe = os.path.join(bench, "sleep_probe")
    minimal = os.path.join(bench, "minimal_glut")
    key_floor = os.path.join(bench, "key_floor")
    window_appears = os.path.join(bench, "window_appears")
    key_latency = os.path.join(bench, "key_latency")
    if not os.path.exists(key_latency):
        print("(key_latency was not built: no key-to-screen figures)")
        key_latency = None

    # The program switches the OpenGL library's shader cache off (its writer thread, of the
    # lowest priority, held a closed window on screen on a busy machine), so it compiles its
    # few shaders at every start: the floor does the same work. env execs the floor in its
    # own process, so the pid is the floor's.
    floor_argv = ["env", "MESA_SHADER_CACHE_DISABLE=true", minimal]
    key_floor_argv = ["env", "MESA_SHADER_CACHE_DISABLE=true", key_floor]

    load_before = os.getloadavg()
    if args.only == "idle":
        run, floor_idle = measure_idle_only(args, program, window_appears, floor_argv)
        load_after = os.getloadavg()
        print(f"load average (1 min) before and after: {load_before[0]:.2f}, "
              f"{load_after[0]:.2f} on {os.cpu_count()} cores")
        print()
        row("measure", "program", "floor", "ratio", "goal")
        print_idle_rows(run, floor_idle)
        print()
        print_threads("Per thread while idle at the prompts (CPU, wake-ups):",
                      [("program", run.idle), ("program, final prompt", run.idle_at_end)])
        return
    sleep_ms, pacing = sleep_loop(sleep_probe)
    run = ProgramRun("program")
    before = None
    with XSession(*SCREEN) as x:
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
            floor_animation = measure_spell(floor.pid, x.xvfb.pid, args.floor_animation_seconds)
            x.key(floor.window, "Return")
            floor_after_animation = memory_mb(floor.pid)

            prog = measure_title(x, run, program, window_appears, args, key_latency, floor.pid)
            run.animation, entered = measure_animation(x, prog, args)
            prog.watch(until=final_prompt_shown)
            run_seconds = time.time() - entered
            # At the final prompt the program waits as it did at the title: measured the same
            # way, after the same spell of waiting.
            time.sleep(1)
            run.idle_at_end = measure_spell(prog.pid, x.xvfb.pid, args.idle_seconds)
            animation_memory = memory_mb(prog.pid)
            floor_memory_then = memory_mb(floor.pid)
            x.key(prog.window, "space")
            prog.proc.wait(10)
        finally:
            if prog is not None:
                prog.end()
            floor.end()

        floor_keys = None
        if key_latency:
            keys = Launch(x, key_floor_argv, "keyfloor", window_appears)
            try:
                floor_keys = key_latencies(x, key_latency, keys.window, args.keys)
            finally:
                keys.end()
        run.full_screen = measure_full_screen(x, program, window_appears, args)
        if args.before_build_dir:
            before = measure_build(x, "before", os.path.join(args.before_build_dir, "trajectory"),
                                   window_appears, args, key_latency)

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
    print_idle_rows(run, floor_idle)
    animation = run.animation.total
    ratio = animation / floor_animation.total
    row("CPU during the animation", f"{animation * 100:.1f} %",
        f"{floor_animation.total * 100:.1f} %", f"{ratio:.2f}",
        f"<= {GOAL_ANIMATION_RATIO:g} {verdict(ratio <= GOAL_ANIMATION_RATIO)}")
    paced = floor_animation.total + pacing
    row("  floor plus a loop of 1 ms sleeps", "", f"{paced * 100:.1f} %",
        f"{animation / paced:.2f}", f"(reported; the loop alone: {pacing * 100:.1f} %)")
    server_ratio = run.animation.server / floor_animation.server
    row("X server's CPU while each animates", f"{run.animation.server * 100:.1f} %",
        f"{floor_animation.server * 100:.1f} %", f"{server_ratio:.2f}",
        f"<= {GOAL_SERVER_RATIO:g} {verdict(server_ratio <= GOAL_SERVER_RATIO)}")
    row("frame production (MainLoopThread)", f"{run.animation.cpu['MainLoopThread'] * 100:.2f} %",
        "", "", f"<= {GOAL_PRODUCTION_PERCENT:g} % "
        f"{verdict(run.animation.cpu['MainLoopThread'] * 100 <= GOAL_PRODUCTION_PERCENT)}")
    row("rasteriser threads", f"{run.animation.cpu['rasteriser'] * 100:.2f} %",
        f"{floor_animation.cpu['rasteriser'] * 100:.2f} %", "",
        f"<= {GOAL_RASTERISER_PERCENT:g} % "
        f"{verdict(run.animation.cpu['rasteriser'] * 100 <= GOAL_RASTERISER_PERCENT)}")
    if before is not None:
        full_ratio = run.full_screen.total / before.full_screen.total
        row("CPU in full screen, against the build before", f"{run.full_screen.total * 100:.1f} %",
            f"{before.full_screen.total * 100:.1f} %", f"{full_ratio:.2f}",
            f"<= {GOAL_FULL_SCREEN_RATIO:g} {verdict(full_ratio <= GOAL_FULL_SCREEN_RATIO)}")
    else:
        row("CPU in full screen (stretched)", f"{run.full_screen.total * 100:.1f} %", "", "",
            "(against an older build: --before-build-dir)")
    if run.keys and floor_keys:
        p95, floor_p95 = percentile(run.keys, 0.95), percentile(floor_keys, 0.95)
        row("key to screen, median", f"{statistics.median(run.keys):.1f} ms",
            f"{statistics.median(floor_keys):.1f} ms", "", "(reported)")
        ratio = p95 / floor_p95
        row("key to screen, 95th percentile", f"{p95:.1f} ms", f"{floor_p95:.1f} ms",
            f"{ratio:.2f}", f"<= {GOAL_KEY_RATIO:g} {verdict(ratio <= GOAL_KEY_RATIO)}")
    for label, program_memory, floor_then in (
            ("at the title", run.idle_memory, run.floor_memory),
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
    print()
    columns = [("program", run.idle), ("program, final prompt", run.idle_at_end)]
    if before is not None:
        columns.append(("before", before.idle))
    print_threads("Per thread while idle at the prompts (CPU, wake-ups):", columns)
    columns = [("floor", floor_animation), ("program", run.animation)]
    if before is not None:
        columns.append(("before", before.animation))
    print_threads(f"Per thread during the animation, windowed ({args.animation_seconds:g} s of"
                  " it; the floor's own animation):", columns)
    columns = [("program", run.full_screen)]
    if before is not None:
        columns.append(("before", before.full_screen))
    print_threads(f"Per thread during the animation in full screen, stretched over "
                  f"{SCREEN[0]} x {SCREEN[1]}:", columns)
    if before is not None:
        if before.keys:
            print(f"key to screen before: median {statistics.median(before.keys):.1f} ms,"
                  f" 95th percentile {percentile(before.keys, 0.95):.1f} ms")
        print(f"memory at the title prompt (resident / private / private dirty): before"
              f" {before.idle_memory[0]:.1f} / {before.idle_memory[1]:.1f} /"
              f" {before.idle_memory[2]:.1f} MB, now {run.idle_memory[0]:.1f} /"
              f" {run.idle_memory[1]:.1f} / {run.idle_memory[2]:.1f} MB")


def print_idle_rows(run, floor_idle):
    """CPU and the busiest thread's wake-ups while the program waits at its title prompt and at
    its final prompt, each against its goal."""
    for label, spell, floor in (("CPU idle at the title prompt", run.idle, floor_idle),
                                ("CPU idle at the final prompt", run.idle_at_end, None)):
        row(f"{label} (% of a core)", f"{spell.total * 100:.3f} %",
            f"{floor * 100:.3f} %" if floor is not None else "", "",
            f"<= {GOAL_IDLE_PERCENT:g} % {verdict(spell.total * 100 <= GOAL_IDLE_PERCENT)}")
    for label, spell in (("busiest thread's wake-ups, title prompt", run.idle),
                         ("busiest thread's wake-ups, final prompt", run.idle_at_end)):
        role, name, count, rate = spell.busiest_waker()
        # A thread that wakes exactly once a second wakes 10 or 11 times in a spell of a little
        # over 10 s, by where the spell's edges fall: one wake-up more than the spell's length
        # allows is its edge, not the thread.
        met = count - 1 <= GOAL_IDLE_WAKEUPS * spell.elapsed
        row(label, f"{rate:.2f} /s", "", "", f"<= {GOAL_IDLE_WAKEUPS:g} /s {verdict(met)}: "
            f"{role} ({name}), {count} in {spell.elapsed:.1f} s")


def measure_idle_only(args, program, window_appears, floor_argv):
    """--only idle: the floor's idle, then the program at its title prompt and, after its
    animation (not measured), at its final prompt; each spell as the whole run takes it."""
    run = ProgramRun("program")
    with XSession(*SCREEN) as x:
        floor = Launch(x, floor_argv, "minimal", window_appears)
        prog = None
        try:
            time.sleep(1)
            floor_idle = cpu_share(floor.pid, args.idle_seconds)
            prog = measure_title(x, run, program, window_appears, args, None, floor.pid)
            x.key(prog.window, "Return")
            prog.watch(until=final_prompt_shown)
            time.sleep(1)
            run.idle_at_end = measure_spell(prog.pid, x.xvfb.pid, args.idle_seconds)
            x.key(prog.window, "space")
            prog.proc.wait(10)
        finally:
            if prog is not None:
                prog.end()
            floor.end()
    return run, floor_idle


def verdict(met):
    return "met" if met else "MISSED"


if __name__ == "__main__":
    main()
