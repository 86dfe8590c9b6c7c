"""Which way of showing a small change costs least, for the process and for the X server (not a
test): bench/floors/present_paths.cpp animates a marker and its trail, a new picture every
32 ms with only the changed rectangle uploaded, and shows each picture by one of three paths:
- full: the whole window drawn and swapped (what partial presentation replaces);
- copy: the changed area drawn under a scissor and copied to the front buffer alone
  (GLX_MESA_copy_sub_buffer);
- swap: the changed area drawn under a scissor, then the whole buffer swapped: what a swap that
  knows the back buffer's age (GLX_EXT_buffer_age) does when the age is one frame.
Each runs windowed (640 x 480) and in full screen (stretched over 1280 x 1024), one after the
other on one virtual display with openbox. CPU is the scheduler's own count for every thread,
the software OpenGL's rasteriser threads shown apart; the X server's CPU is that of Xvfb
meanwhile.

Usage: python3 bench/drivers/present_paths.py --build-dir build/release [--seconds 10]"""

import argparse
import os
import time

from measure import cpu_seconds, thread_cpu

from harness.xsession import XSession

SCREEN = (1280, 1024)
PATHS = ("full", "copy", "swap")


def measure(x, program, path, full_screen, seconds):
    argv = ["env", "MESA_SHADER_CACHE_DISABLE=true", program, path]
    if full_screen:
        argv.append("fullscreen")
    proc = x.start(argv)
    try:
        extensions = proc.stdout.readline().decode().strip()
        if not extensions.startswith("extensions:"):
            raise RuntimeError(f"present_paths {path} did not start: "
                               f"{proc.stderr.read().decode().strip()}")
        window = x.wait_for_window("present_paths")
        if full_screen:
            x.wait_for_size(window, SCREEN, timeout=10)
        time.sleep(2)  # past the start and the first pictures
        server = x.xvfb.pid
        before = thread_cpu(proc.pid), cpu_seconds(server)
        start = time.time()
        time.sleep(seconds)
        after = thread_cpu(proc.pid), cpu_seconds(server)
        elapsed = time.time() - start
    finally:
        proc.kill()
        proc.wait()
    threads = {tid: after[0][tid][0] - before[0].get(tid, (0, ""))[0] for tid in after[0]}
    rasteriser = sum(cpu for tid, cpu in threads.items()
                     if after[0][tid][1].startswith("llvmpipe"))
    return (extensions, sum(threads.values()) / elapsed, rasteriser / elapsed,
            (after[1] - before[1]) / elapsed)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--seconds", type=float, default=10)
    args = parser.parse_args()
    program = os.path.join(args.build_dir, "bench", "present_paths")
    load_before = os.getloadavg()
    rows = []
    extensions = ""
    with XSession(*SCREEN) as x:
        for full_screen in (False, True):
            for path in PATHS:
                extensions, process, rasteriser, server = measure(x, program, path, full_screen,
                                                                  args.seconds)
                rows.append((("full screen " if full_screen else "windowed ") + path, process,
                             rasteriser, server))
    load_after = os.getloadavg()
    print(f"load average (1 min) before and after: {load_before[0]:.2f}, {load_after[0]:.2f}"
          f" on {os.cpu_count()} cores")
    print(f"the driver offers: {extensions.partition(':')[2].strip() or 'neither extension'}")
    print(f"{'path':<24} {'process':>9} {'rasteriser':>11} {'X server':>9}   (% of a core)")
    for name, process, rasteriser, server in rows:
        print(f"{name:<24} {process * 100:>8.2f}% {rasteriser * 100:>10.2f}% {server * 100:>8.2f}%")


if __name__ == "__main__":
    main()
