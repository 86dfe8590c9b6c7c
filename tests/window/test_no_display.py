"""Without a display the program and scripts/run say so clearly, end at once, and leave no
process of theirs behind."""

import os
import subprocess
import sys
import time
import uuid

sys.path.insert(0, os.path.dirname(__file__))
from xsession import Checks, parse_args  # noqa: E402

args = parse_args()
ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
check = Checks()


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


def ends_with_a_clear_message(argv, expect_in_stderr):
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
    assert result.returncode != 0, "exit code 0"
    assert expect_in_stderr in result.stderr, f"unclear message: {result.stderr!r}"
    assert took <= 10, f"took {took:.1f} s"
    assert not left, f"processes left running: {left}"


check("the program without a display", ends_with_a_clear_message,
      [os.path.join(args.build_dir, "trajectory")], "cannot open the window")
check("scripts/run without a display", ends_with_a_clear_message,
      [os.path.join(ROOT, "scripts", "run")], "no display")
check.finish()
