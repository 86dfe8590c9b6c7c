"""Without a display the program and scripts/run say so clearly, end at once, and leave no
process of theirs behind."""

import os
import subprocess
import time
import uuid

from harness.checks import Checks, parse_args
from harness.processes import processes_marked

args = parse_args()
ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
check = Checks()




def ends_with_a_clear_message(argv, expect_in_stderr):
    mark = str(uuid.uuid4())
    start = time.time()
    result = subprocess.run(argv, env=dict(env, NO_DISPLAY_TEST_RUN=mark),
                            capture_output=True, text=True, timeout=60)
    took = time.time() - start
    deadline = time.time() + 5
    left = processes_marked("NO_DISPLAY_TEST_RUN", mark)
    while left and time.time() < deadline:
        time.sleep(0.05)
        left = processes_marked("NO_DISPLAY_TEST_RUN", mark)
    assert result.returncode != 0, "exit code 0"
    assert expect_in_stderr in result.stderr, f"unclear message: {result.stderr!r}"
    assert took <= 10, f"took {took:.1f} s"
    assert not left, f"processes left running: {left}"


check("the program without a display", ends_with_a_clear_message,
      [os.path.join(args.build_dir, "trajectory")], "cannot open the window")
check("scripts/run without a display", ends_with_a_clear_message,
      [os.path.join(ROOT, "scripts", "run")], "no display")
check.finish()
