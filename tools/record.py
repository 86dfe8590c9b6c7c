"""Records a whole run of the demonstration on a private virtual display: presses Enter for
the user, films the window with ffmpeg until the final prompt, and saves PNG pictures of the
title screen and of the final picture. Ends on its own and stops every process it started."""

import argparse
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "window"))
from xsession import XSession, write_png  # noqa: E402

WHITE = b"\xff\xff\xff"


def window_origin(x, window):
    out = x.run(["xwininfo", "-id", str(window)])
    values = dict(line.strip().split(":", 1) for line in out.splitlines() if ":" in line)
    return int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"])


def prompt_shown(rgb):
    row = 29 * 16
    return any(rgb[(y * 640) * 3:(y * 640 + 16) * 3].count(WHITE) for y in range(row, row + 16))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--format", choices=["webm", "gif"], default="webm")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    video = os.path.join(args.out, f"trajectory.{args.format}")
    title_png = os.path.join(args.out, "title.png")
    final_png = os.path.join(args.out, "final.png")

    with XSession(width=800, height=600) as x:
        program = x.start([args.program])
        recorder = None
        try:
            window = x.wait_for_window("Untitled")
            x.wait_for_size(window, (640, 480), timeout=10)
            time.sleep(1.0)
            write_png(title_png, *x.screenshot(window))
            left, top = window_origin(x, window)
            if args.format == "webm":
                codec = ["-c:v", "libvpx", "-deadline", "realtime", "-cpu-used", "8",
                         "-b:v", "1M"]
            else:
                codec = ["-vf", "fps=10,split[a][b];[a]palettegen[p];[b][p]paletteuse"]
            recorder = subprocess.Popen(
                ["ffmpeg", "-loglevel", "error", "-y", "-f", "x11grab", "-framerate", "25",
                 "-video_size", "640x480", "-i", f"{x.display}+{left},{top}", *codec, video],
                env=x.env, stdin=subprocess.PIPE)
            time.sleep(1.0)
            x.key(window, "Return")
            deadline = time.time() + 180
            while time.time() < deadline:
                if prompt_shown(x.screenshot(window)[2]):
                    break
                time.sleep(0.5)
            else:
                raise RuntimeError("the final prompt did not appear")
            time.sleep(2.0)
            write_png(final_png, *x.screenshot(window))
            recorder.communicate(b"q", timeout=60)
            x.key(window, "space")
            program.wait(10)
        finally:
            for proc in (recorder, program):
                if proc is not None and proc.poll() is None:
                    proc.send_signal(signal.SIGKILL)
                    proc.wait()
    print(f"Recording: {video}")
    print(f"Pictures: {title_png}, {final_png}")


if __name__ == "__main__":
    main()
