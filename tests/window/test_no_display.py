"""Without a display the program and scripts/run say so clearly and end at once."""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from xsession import parse_args  # noqa: E402

args = parse_args()
ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
results = []


def run(name, argv, expect_in_stderr):
    start = time.time()
    result = subprocess.run(argv, env=env, capture_output=True, text=True, timeout=60)
    took = time.time() - start
    error = None
    if result.returncode == 0:
        error = "exit code 0"
    elif expect_in_stderr not in result.stderr:
        error = f"unclear message: {result.stderr!r}"
    elif took > 10:
        error = f"took {took:.1f} s"
    results.append((name, error))
    print(("PASS " if error is None else "FAIL ") + name + ("" if error is None else f": {error}"))


run("the program without a display", [os.path.join(args.build_dir, "trajectory")],
    "cannot open the window")
run("scripts/run without a display", [os.path.join(ROOT, "scripts", "run")], "no display")

failed = sum(1 for _, error in results if error)
print(f"{len(results) - failed} passed, {failed} failed")
sys.exit(1 if failed else 0)
