"""The whole run's video made two ways, measured in the same run (not a test):
- headless: the recorder (trajectory_record) runs the script on the test clock and pipes the
  window's frames, 30 a second, into ffmpeg: the WebM alone, then all of tools/record.py (the
  WebM and the two pictures), each timed on the wall clock;
- filmed: tools/record.py --filmed, the real program on a virtual display filmed in real time
  (the floor the headless way is measured against: what scripts/record did before);
and the exactness of every frame: record_tests' comparison over the whole run
(RECORD_TEST_WHOLE_RUN), each frame of the lossless file against the headless run's page at
its moment. Prints, for each video, its wall-clock and CPU time, duration, frame rate, frame
count and size. The machine may be shared: the load average is printed with the figures.

Usage: python3 bench/drivers/record_video.py --build-dir build/release [--skip-filmed]
"""

import argparse
import os
import resource
import subprocess
import sys
import tempfile
import time

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
RECORD = os.path.join(ROOT, "tools", "record.py")


def probe(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-show_entries",
                          "stream=r_frame_rate,nb_read_frames:format=duration", "-of",
                          "default=noprint_wrappers=1", path], check=True,
                         stdout=subprocess.PIPE, text=True).stdout
    values = dict(line.split("=", 1) for line in out.splitlines())
    return (float(values["duration"]), values["r_frame_rate"], int(values["nb_read_frames"]),
            os.path.getsize(path))


def cpu_of_children():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def timed(command, env=None):
    """Wall-clock seconds, CPU seconds of the command and all it waited for, and its output."""
    cpu = cpu_of_children()
    start = time.monotonic()
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                          env=env)
    elapsed = time.monotonic() - start
    if done.returncode != 0:
        sys.exit(f"{' '.join(command)} failed: {done.stderr.strip()}")
    return (elapsed, cpu_of_children() - cpu), done.stdout


def report(name, elapsed, video):
    wall, cpu = elapsed
    duration, rate, frames, size = probe(video)
    print(f"{name:<34} {wall:6.2f} s wall, {cpu:6.2f} s CPU   video {duration:6.2f} s at "
          f"{rate:>5}, {frames:5d} frames, {size / 1e6:5.2f} MB")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--skip-filmed", action="store_true")
    args = parser.parse_args()
    build = os.path.abspath(args.build_dir)
    recorder = os.path.join(build, "trajectory_record")
    print(f"load average before: {os.getloadavg()[0]:.2f}")
    with tempfile.TemporaryDirectory(prefix="record-bench-") as tmp:
        webm = os.path.join(tmp, "alone.webm")
        elapsed, out = timed([recorder, "--webm", webm])
        length_ms = int(dict(line.split(" ", 1) for line in out.splitlines())["length_ms"])
        print(f"the run on the test clock: {length_ms / 1000:.3f} s")
        report("headless: recorder, WebM", elapsed, webm)

        headless_dir = os.path.join(tmp, "headless")
        elapsed, _ = timed([sys.executable, RECORD, "--recorder", recorder, "--out", headless_dir,
                            "--format", "webm"])
        report("headless: tools/record.py, WebM", elapsed,
               os.path.join(headless_dir, "trajectory.webm"))

        if not args.skip_filmed:
            filmed_dir = os.path.join(tmp, "filmed")
            elapsed, _ = timed([sys.executable, RECORD, "--filmed", "--program",
                                os.path.join(build, "trajectory"), "--out", filmed_dir,
                                "--format", "webm"])
            report("filmed: tools/record.py --filmed", elapsed,
                   os.path.join(filmed_dir, "trajectory.webm"))
            for name in ("title.png", "final.png"):
                same = (open(os.path.join(headless_dir, name), "rb").read() ==
                        open(os.path.join(filmed_dir, name), "rb").read())
                print(f"{name}: headless and filmed files {'identical' if same else 'differ'}")

    elapsed, out = timed([os.path.join(build, "tests", "record_tests"),
                          "--gtest_filter=Recording.*"],
                         env={**os.environ, "RECORD_TEST_WHOLE_RUN": "1"})
    print(f"every frame of a whole run against the headless pages ({elapsed[0]:.1f} s): " +
          next((line for line in out.splitlines() if "frames compared" in line), "?"))
    print(f"load average after: {os.getloadavg()[0]:.2f}")


if __name__ == "__main__":
    main()
