"""What the whole-run drivers measure with, shared by them: a process's CPU time and its
threads by role, spells of CPU and wake-ups, memory, the sleep probe's loop, and a program
launched on a virtual display with the moments of its start-up. Imported as a sibling module
by the drivers in this folder (python3 bench/drivers/<driver>.py puts the folder on the path).

Nothing here imports a test module: the display (an XSession) comes in as an argument."""

import os
import subprocess
import time

WHITE = b"\xff\xff\xff"
WATCH_SECONDS = 0.1  # screenshot interval while waiting for a picture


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


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * len(ordered)))]


def verdict(met):
    return "met" if met else "MISSED"
