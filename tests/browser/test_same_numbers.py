"""The same numbers in the browser as on the desktop: the headless run of the demonstration
built as WebAssembly (the web preset's headless_pages.js, run by node) prints the same 18 step
counts and the same digests of the kept pages as the desktop build's, which are the ones the
headless test holds (tests/headless/demonstration_test.cpp). The script's arithmetic (a 64-bit
mantissa in software) and the screen layer's then agree to the last bit of every pixel.

Run: PYTHONPATH=tests /usr/bin/python3 tests/browser/test_same_numbers.py
    --build-dir <desktop build>"""

import os
import shutil
import subprocess

from harness.browser import parse_args, require_built
from harness.checks import Checks

args = parse_args()
NATIVE = os.path.join(args.build_dir, "tests", "browser", "headless_pages")
WASM = os.path.join(args.web_build_dir, "headless_pages.js")
require_built(NATIVE, WASM)
check = Checks()

STEPS = ("steps 308 614 914 1208 1493 1766 2026 2270 2497 2705 2893 3058 3200 3318 3411 3477 "
         "3518 3531")


def run(command):
    return subprocess.run(command, check=True, text=True, stdout=subprocess.PIPE,
                          timeout=600).stdout.splitlines()


def the_same_numbers():
    native = run([NATIVE])
    # node 18 and later bring a fetch that the generated loader mistakes for a browser's.
    wasm = run([shutil.which("node"), "--no-experimental-fetch", WASM])
    assert native[0] == STEPS, f"the desktop build's steps: {native[0]}"
    assert wasm == native, f"WebAssembly printed {wasm}, the desktop {native}"


check("WebAssembly's step counts and page digests are the desktop's", the_same_numbers)
check.finish()
