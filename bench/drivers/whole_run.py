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
  the X server's first damage report for the window (bench/floors/key_latency.cpp), against a
  minimal FreeGLUT program that changes and redraws its picture on each key
  (bench/floors/key_floor.cpp);
- resident, private and private dirty memory (/proc/<pid>/smaps_rollup) of the program and the
  floor, read at the same moments: with the program at its title prompt and at its final prompt;
- the CPU used before the window appears (bench/floors/window_appears.cpp reads it the moment
  the X server maps the window), and the time from launch to the window and to the first picture:
  medians of a few launches of each, the program's times without its wait for the next whole
  second of the wall clock;
- the animation's pace: Enter to the final prompt against 42,207 x the median 1 ms sleep
  measured with the program's own timer settings, and against the ideal 42.207 s; the CPU
  share of that loop of 1 ms sleeps is also added to the floor's animation, as a second
  reference: the program's pace needs such a loop besides showing its pictures.
With --before-build-dir, an older build of the program is measured in the same run (idle, key
to screen, the animation windowed and in full screen) and shown beside it.

The floor (bench/floors/minimal_glut.cpp) does what a program that redraws everything must do to
show the program's pictures, with the same shader-cache setting of the OpenGL library: a 640 x 480
double-buffered window with a depth buffer, a 640 x 480 texture uploaded and drawn only when a
new picture arrives (every 32 ms during its animation), and nothing at all while idle. It runs
first, alone, for its CPU figures, then stays open and idle while the program runs.

Threads by role: the program's own threads carry its name, the initial one is the WindowThread
and start-up starts the ProgramThread, the TimerThread and the MainLoopThread in that order;
the software renderer's rasteriser threads are llvmpipe-<n>. The machine may be shared: the
load average is printed with the figures, and the ratios, measured minutes apart in the same
run, are the figures to compare.

The report is made from one table of goals (GOALS below): each row names what is measured, what
it is compared with, the limit and how the limit applies; a new goal is one more row.

Usage: python3 bench/drivers/whole_run.py --build-dir build/release [--before-build-dir DIR]
       python3 bench/drivers/whole_run.py --build-dir build/release --only idle
(--only idle: the floor's idle and the program's two idle spells alone, measured as in the whole
run; the program still runs its animation to reach the final prompt, unmeasured.)
"""


import argparse
import os
import statistics
import time
from typing import Callable, NamedTuple, Optional

from measure import (ROLES, Launch, cpu_share, final_prompt_shown, measure_spell, memory_mb,
                     percentile, sleep_loop, verdict)

from harness.xsession import XSession

STEPS = 42207  # passes through the animation's 1 ms delay, all 18 flights
IDEAL_RUN_SECONDS = 42.207  # the sum of the script's pauses
SCREEN = (1280, 1024)  # the virtual screen; full screen stretches the picture over it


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


class ProgramRun:
    """The figures of one build of the program: idle at the title prompt, key to screen there,
    the animation windowed and in full screen (stretched), each with its threads, and the X
    server meanwhile."""

    def __init__(self, label):
        self.label = label
        self.idle = None  # Spell at the title prompt
        self.idle_at_end = None  # Spell at the final prompt
        self.animation = None  # Spell of the animation, windowed
        self.full_screen = None  # Spell of the animation in full screen
        self.idle_memory = None  # memory_mb at the title prompt
        self.floor_memory = None  # memory_mb of the floor at the same moment
        self.keys = None  # key-to-screen milliseconds at the title prompt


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


class Figures:
    """Everything one run measured; what a run did not measure stays None (--only idle, no
    key_latency, no --before-build-dir)."""

    def __init__(self):
        self.run = ProgramRun("program")
        self.before = None  # ProgramRun of --before-build-dir
        self.floor_idle = None  # CPU share of the floor while idle
        self.floor_animation = None  # Spell of the floor's animation
        self.pacing = None  # CPU share of the sleep probe's loop of 1 ms sleeps
        self.sleep_ms = None  # the probe's median 1 ms sleep
        self.floor_keys = None  # key_floor's key-to-screen milliseconds
        self.floor_after_animation = None  # memory_mb of the floor right after its animation
        self.animation_memory = None  # memory_mb of the program at its final prompt
        self.floor_memory_then = None  # memory_mb of the floor at the same moment
        self.launches = None  # {"program"|"floor": [(window CPU ms, window ms, picture ms)]}
        self.run_seconds = None  # Enter to the final prompt


def measure_whole_run(args, program, window_appears, key_latency, sleep_probe, floor_argv,
                      key_floor_argv):
    figures = Figures()
    run = figures.run
    figures.sleep_ms, figures.pacing = sleep_loop(sleep_probe)
    with XSession(*SCREEN) as x:
        # The floor first, alone: idle, then animating, then idle again. It stays open, idle
        # (using nothing), while the program runs, so that the memory of both is read at the same
        # moments, with the same other processes sharing their libraries.
        floor = Launch(x, floor_argv, "minimal", window_appears)
        prog = None
        try:
            time.sleep(1)
            figures.floor_idle = cpu_share(floor.pid, args.idle_seconds)
            x.key(floor.window, "Return")
            time.sleep(1)
            figures.floor_animation = measure_spell(floor.pid, x.xvfb.pid,
                                                    args.floor_animation_seconds)
            x.key(floor.window, "Return")
            figures.floor_after_animation = memory_mb(floor.pid)

            prog = measure_title(x, run, program, window_appears, args, key_latency, floor.pid)
            run.animation, entered = measure_animation(x, prog, args)
            prog.watch(until=final_prompt_shown)
            figures.run_seconds = time.time() - entered
            # At the final prompt the program waits as it did at the title: measured the same
            # way, after the same spell of waiting.
            time.sleep(1)
            run.idle_at_end = measure_spell(prog.pid, x.xvfb.pid, args.idle_seconds)
            figures.animation_memory = memory_mb(prog.pid)
            figures.floor_memory_then = memory_mb(floor.pid)
            x.key(prog.window, "space")
            prog.proc.wait(10)
        finally:
            if prog is not None:
                prog.end()
            floor.end()

        if key_latency:
            keys = Launch(x, key_floor_argv, "keyfloor", window_appears)
            try:
                figures.floor_keys = key_latencies(x, key_latency, keys.window, args.keys)
            finally:
                keys.end()
        run.full_screen = measure_full_screen(x, program, window_appears, args)
        if args.before_build_dir:
            figures.before = measure_build(x, "before",
                                           os.path.join(args.before_build_dir, "trajectory"),
                                           window_appears, args, key_latency)

        # Start-up, taken apart from the rest: each launched in turn, then ended.
        figures.launches = {"floor": [], "program": []}
        for _ in range(args.launches):
            for name, argv, title in (("floor", floor_argv, "minimal"),
                                      ("program", [program], "Untitled")):
                launch = Launch(x, argv, title, window_appears)
                launch.end()
                # The program's start-up waits for the next whole second of the wall clock.
                wait_ms = 1000 - (launch.launched_wall * 1000) % 1000 if name == "program" else 0
                figures.launches[name].append((launch.window_cpu_ms, launch.window_ms - wait_ms,
                                               launch.picture_ms - wait_ms))
    return figures


def measure_idle_only(args, program, window_appears, floor_argv):
    """--only idle: the floor's idle, then the program at its title prompt and, after its
    animation (not measured), at its final prompt; each spell as the whole run takes it."""
    figures = Figures()
    run = figures.run
    with XSession(*SCREEN) as x:
        floor = Launch(x, floor_argv, "minimal", window_appears)
        prog = None
        try:
            time.sleep(1)
            figures.floor_idle = cpu_share(floor.pid, args.idle_seconds)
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
    return figures


# ---- the goals and the report -------------------------------------------------------------
class Goal(NamedTuple):
    """One row of the report. program and floor read a figure from the Figures; a row whose
    program figure this run did not measure (None) is left out. A row without a limit is
    reported beside the goals, not judged."""
    label: str
    program: Callable  # Figures -> the program's figure, in unit
    floor: Optional[Callable]  # Figures -> what it is compared with, measured in the same run
    compare: str  # how the limit applies: "value", "ratio" (program / floor) or "difference"
    limit: Optional[float]
    unit: str  # of the figures: "%" (of a core), "/s", "ms", "MB", "s"
    digits: int  # after the decimal point, for the figures
    ratio_digits: int = 2
    # Figures -> the figure held against the limit, where it is not the one shown.
    judged: Optional[Callable] = None
    # Figures -> words after the verdict, or in place of it on a reported row.
    note: Optional[Callable] = None


class Line(NamedTuple):
    """A line of the report between the rows; text returns None where it has nothing to say."""
    text: Callable  # Figures -> str or None


def percent(spell, role=None):
    """A spell's CPU share in percent of a core, of the whole process or of one role."""
    if spell is None:
        return None
    return (spell.total if role is None else spell.cpu[role]) * 100


def busiest_wakeups(spell):
    return spell.busiest_waker()[3] if spell is not None else None


def wakeups_judged(spell):
    # A thread that wakes exactly once a second wakes 10 or 11 times in a spell of a little over
    # 10 s, by where the spell's edges fall: one wake-up more than the spell's length allows is
    # its edge, not the thread.
    _, _, count, _ = spell.busiest_waker()
    return (count - 1) / spell.elapsed


def busiest_note(spell):
    role, name, count, _ = spell.busiest_waker()
    return f"{role} ({name}), {count} in {spell.elapsed:.1f} s"


def keys_measured(f):
    return bool(f.run.keys and f.floor_keys)


MEMORY_KINDS = ("resident", "private", "private dirty")  # memory_mb's order


def memory(moment, side, kind):
    """Figures -> MB of one kind of memory, of the program or the floor, read at the title
    prompt or at the final prompt (both at the same moment)."""
    def read(f):
        megabytes = {("title", "program"): f.run.idle_memory,
                     ("title", "floor"): f.run.floor_memory,
                     ("final", "program"): f.animation_memory,
                     ("final", "floor"): f.floor_memory_then}[(moment, side)]
        return megabytes[MEMORY_KINDS.index(kind)] if megabytes is not None else None
    return read


def launch_median(name, index):
    def read(f):
        if f.launches is None:
            return None
        return statistics.median(launch[index] for launch in f.launches[name])
    return read


# The goals of the whole run, one row each, in the order of the report; ratios are program / floor.
GOALS = [
    Goal("CPU idle at the title prompt (% of a core)", lambda f: percent(f.run.idle),
         lambda f: f.floor_idle * 100, "value", 0.05, "%", 3),
    Goal("CPU idle at the final prompt (% of a core)",
         lambda f: percent(f.run.idle_at_end), None, "value", 0.05, "%", 3),
    Goal("busiest thread's wake-ups, title prompt", lambda f: busiest_wakeups(f.run.idle), None,
         "value", 1, "/s", 2, judged=lambda f: wakeups_judged(f.run.idle),
         note=lambda f: busiest_note(f.run.idle)),
    Goal("busiest thread's wake-ups, final prompt",
         lambda f: busiest_wakeups(f.run.idle_at_end), None, "value", 1, "/s",
         2, judged=lambda f: wakeups_judged(f.run.idle_at_end),
         note=lambda f: busiest_note(f.run.idle_at_end)),
    Goal("CPU during the animation", lambda f: percent(f.run.animation),
         lambda f: percent(f.floor_animation), "ratio", 0.5, "%", 1),
    Goal("  floor plus a loop of 1 ms sleeps", lambda f: percent(f.run.animation),
         lambda f: percent(f.floor_animation) + f.pacing * 100, "ratio", None, "%", 1,
         note=lambda f: f"reported; the loop alone: {f.pacing * 100:.1f} %"),
    Goal("X server's CPU while each animates",
         lambda f: f.run.animation.server * 100 if f.floor_animation else None,
         lambda f: f.floor_animation.server * 100, "ratio", 0.5, "%", 1),
    Goal("frame production (MainLoopThread)",
         lambda f: percent(f.run.animation, "MainLoopThread"), None, "value",
         0.3, "%", 2),
    Goal("rasteriser threads", lambda f: percent(f.run.animation, "rasteriser"),
         lambda f: percent(f.floor_animation, "rasteriser"), "value", 1.0, "%", 2),
    Goal("CPU in full screen, against the build before",
         lambda f: percent(f.run.full_screen) if f.before is not None else None,
         lambda f: percent(f.before.full_screen), "ratio", 0.5, "%", 1),
    Goal("CPU in full screen (stretched)",
         lambda f: (percent(f.run.full_screen) if f.before is None else None),
         None, "value", None, "%", 1, note=lambda f: "against an older build: --before-build-dir"),
    Goal("key to screen, median",
         lambda f: statistics.median(f.run.keys) if keys_measured(f) else None,
         lambda f: statistics.median(f.floor_keys), "value", None, "ms", 1,
         note=lambda f: "reported"),
    Goal("key to screen, 95th percentile",
         lambda f: percentile(f.run.keys, 0.95) if keys_measured(f) else None,
         lambda f: percentile(f.floor_keys, 0.95), "ratio", 1.2, "ms", 1),
    Goal("resident memory, at the title", memory("title", "program", "resident"),
         memory("title", "floor", "resident"), "ratio", 1.05, "MB", 1, ratio_digits=3),
    Goal("private memory, at the title", memory("title", "program", "private"),
         memory("title", "floor", "private"), "ratio", 1.1, "MB", 1, ratio_digits=3),
    Goal("private dirty memory, at the title", memory("title", "program", "private dirty"),
         memory("title", "floor", "private dirty"), "ratio", 1.1, "MB", 1, ratio_digits=3),
    Goal("resident memory, at the final prompt", memory("final", "program", "resident"),
         memory("final", "floor", "resident"), "ratio", 1.05, "MB", 1, ratio_digits=3),
    Goal("private memory, at the final prompt", memory("final", "program", "private"),
         memory("final", "floor", "private"), "ratio", 1.1, "MB", 1, ratio_digits=3),
    Goal("private dirty memory, at the final prompt", memory("final", "program", "private dirty"),
         memory("final", "floor", "private dirty"), "ratio", 1.1, "MB", 1, ratio_digits=3),
    Line(lambda f: f.floor_after_animation and (
        "  (the floor's memory read at the same moments; its own right after its animation:"
        f" {f.floor_after_animation[0]:.1f} / {f.floor_after_animation[1]:.1f} /"
        f" {f.floor_after_animation[2]:.1f} MB)")),
    Line(lambda f: f.launches and
         f"start-up, medians of {len(f.launches['program'])} launches of each:"),
    Goal("CPU before the window appears", launch_median("program", 0), launch_median("floor", 0),
         "difference", 50, "ms", 0,
         note=lambda f: "the program's own share, the difference"),
    Goal("launch to the window", launch_median("program", 1), launch_median("floor", 1), "value",
         None, "ms", 0, note=lambda f: "reported; the program's without its wait for the next "
         "second"),
    Goal("launch to the first picture", launch_median("program", 2), launch_median("floor", 2),
         "value", None, "ms", 0, note=lambda f: "reported; the same"),
    Goal("Enter to the final prompt (the pace)", lambda f: f.run_seconds,
         lambda f: STEPS * f.sleep_ms / 1000, "ratio", 1.05, "s", 2, ratio_digits=3,
         note=lambda f: f"the floor: {STEPS} x the median 1 ms sleep ({f.sleep_ms:.4f} ms)"),
    Goal("  the same, against the ideal 42.207 s", lambda f: f.run_seconds,
         lambda f: IDEAL_RUN_SECONDS, "ratio", None, "s", 2, ratio_digits=3,
         note=lambda f: "reported"),
]


def report_goals(figures, goals=GOALS):
    """The table of goals: one line per row whose figure this run measured."""
    row("measure", "program", "floor", "ratio", "goal")
    for goal in goals:
        if isinstance(goal, Line):
            text = goal.text(figures)
            if text:
                print(text)
            continue
        program = goal.program(figures)
        if program is None:
            continue
        floor = goal.floor(figures) if goal.floor is not None else None
        unit = f" {goal.unit}"
        shown = f"{program:.{goal.digits}f}{unit}"
        floor_shown = f"{floor:.{goal.digits}f}{unit}" if floor is not None else ""
        ratio_shown = ""
        if goal.compare == "ratio":
            # A floor that used nothing at all makes any use by the program a miss.
            compared = program / floor if floor else float("inf")
            ratio_shown = f"{compared:.{goal.ratio_digits}f}"
        elif goal.compare == "difference":
            compared = program - floor
            ratio_shown = f"{compared:+.{goal.digits}f}{unit}"
        else:
            compared = program
        note = goal.note(figures) if goal.note is not None else ""
        if goal.limit is None:
            judgement = f"({note})" if note else "(reported)"
        else:
            if goal.judged is not None:
                compared = goal.judged(figures)
            limit_unit = "" if goal.compare == "ratio" else unit
            judgement = f"<= {goal.limit:g}{limit_unit} {verdict(compared <= goal.limit)}"
            if note:
                judgement += f": {note}"
        row(goal.label, shown, floor_shown, ratio_shown, judgement)


def report(figures, args, load_before, load_after):
    run, before = figures.run, figures.before
    print(f"load average (1 min) before and after: {load_before[0]:.2f}, {load_after[0]:.2f}"
          f" on {os.cpu_count()} cores")
    if figures.sleep_ms is not None:
        print(f"median 1 ms sleep: {figures.sleep_ms:.4f} ms")
    print()
    report_goals(figures)
    print()
    columns = [("program", run.idle), ("program, final prompt", run.idle_at_end)]
    if before is not None:
        columns.append(("before", before.idle))
    print_threads("Per thread while idle at the prompts (CPU, wake-ups):", columns)
    if figures.floor_animation is None:
        return  # --only idle
    columns = [("floor", figures.floor_animation), ("program", run.animation)]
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
        figures = measure_idle_only(args, program, window_appears, floor_argv)
    else:
        figures = measure_whole_run(args, program, window_appears, key_latency, sleep_probe,
                                    floor_argv, key_floor_argv)
    report(figures, args, load_before, os.getloadavg())


if __name__ == "__main__":
    main()
