"""Without a display the program and scripts/run say so clearly, end at once, and leave no
process of theirs behind."""

import os
import subprocess
import sys
import time
import uuid

sys.path.insert(0, os.path.dirname(__file__))
from xsession import parse_args  # noqa: E402

args = parse_args()
ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
results = []


def marked_processes(mark):
    """The processes whose environment holds mark: the one started with it and whatever it
    started in turn (the program's dialog helper, forked before it looks for a display)."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as f:
                if mark in f.read().split(b"\0"):
                    found.append(int(entry))
        except OSError:  # gone meanwhile, or a zombie whose environment is no longer readable
            pass
    return found


def run(name, argv, expect_in_stderr):
    mark = f"NO_DISPLAY_TEST_RUN={uuid.uuid4()}"
    start = time.time()
    result = subprocess.run(argv, env=dict(env, NO_DISPLAY_TEST_RUN=mark.split("=", 1)[1]),
                            capture_output=True, text=True, timeout=60)
    took = time.time() - start
    deadline = time.time() + 5
    left = marked_processes(mark.encode())
    while left and time.time() < deadline:
        time.sleep(0.05)
        left = marked_processes(mark.encode())
    error = None
    if result.returncode == 0:
        error = "exit code 0"
    elif expect_in_stderr not in result.stderr:
        error = f"unclear message: {result.stderr!r}"
    elif took > 10:
        error = f"took {took:.1f} s"
    elif left:
        error = f"processes left running: {left}"
    results.append((name, error))
    print(("PASS " if error is None else "FAIL ") + name + ("" if error is None else f": {error}"))


run("the program without a display", [os.path.join(args.build_dir, "trajectory")],
    "cannot open the window")
run("scripts/run without a display", [os.path.join(ROOT, "scripts", "run")], "no display")

failed = sum(1 for _, error in results if error)
print(f"{len(results) - failed} passed, {failed} failed")
sys.exit(1 if failed else 0)
