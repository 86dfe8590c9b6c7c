"""Processes as /proc shows them: the tree below a process, a process's start time (which,
with its id, names one process even after the id is reused), and the processes that carry a
mark in their environment."""

import os
from collections import namedtuple

# A living process: its id, its start (clock ticks since boot) and its command line.
Process = namedtuple("Process", "pid start command")


def _stat_fields(pid):
    """The fields of /proc/pid/stat after the command's name (which may hold blanks and
    parentheses itself), or None for a process that is gone or not ours to read."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()
    except (OSError, IndexError):
        return None


def process_start(pid):
    """The start time of pid (clock ticks since boot), or None for a pid that is gone or only a
    zombie waiting to be reaped. With the pid it names one process even if the pid is reused."""
    fields = _stat_fields(pid)
    if fields is None or fields[0] == "Z":
        return None
    return int(fields[19])


def process_tree(root):
    """Every living process below root (root itself left out), as Process tuples. A zombie is
    left out, but the processes below it count."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            fields = _stat_fields(entry)
            if fields is not None:
                parents[int(entry)] = int(fields[1])
    below, frontier = [], [root]
    while frontier:
        parent = frontier.pop()
        for child, its_parent in parents.items():
            if its_parent == parent and child != root:
                frontier.append(child)
                start = process_start(child)
                if start is not None:
                    below.append(Process(child, start, _command_line(child)))
    return below


def _command_line(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return f.read().replace(b"\0", b" ").decode(errors="replace").strip()
    except OSError:
        return ""


def processes_marked(variable, value):
    """Ids of the live processes whose environment holds variable=value: one started with it
    and whatever it started in turn (the program's dialog helper, say)."""
    wanted = f"{variable}={value}".encode()
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as f:
                if wanted not in f.read().split(b"\0"):
                    continue
            with open(f"/proc/{entry}/stat") as f:
                if f.read().rsplit(")", 1)[1].split()[0] != "Z":
                    found.append(int(entry))
        except OSError:  # gone meanwhile, or not ours to read
            pass
    return found
