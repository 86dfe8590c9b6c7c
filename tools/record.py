"""Records a whole run of the demonstration on a private virtual display: presses Enter for
the user, films the window with ffmpeg (without the mouse pointer) into a lossless file until
the final prompt, encodes that into a WebM video or an animated GIF, and saves PNG pictures of
the title screen and of the final picture. Ends on its own and stops every process it started.
Any failure ends it with one line naming what failed and a non-zero exit code."""

import argparse
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "window"))
from xsession import XSession, write_png  # noqa: E402

WHITE = b"\xff\xff\xff"


class RecordError(Exception):
    pass


def window_origin(x, window):
    out = x.run(["xwininfo", "-id", str(window)])
    values = dict(line.strip().split(":", 1) for line in out.splitlines() if ":" in line)
    return int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"])


def prompt_shown(rgb):
    row = 29 * 16
    return any(rgb[(y * 640) * 3:(y * 640 + 16) * 3].count(WHITE) for y in range(row, row + 16))


def last_line(text):
    lines = [line.strip() for line in (text or "").splitlines() if line.strip()]
    return lines[-1] if lines else "no message"


def check_output(path, code, stderr):
    """ffmpeg's exit status alone is not enough: an empty file has been seen with status 0."""
    if code != 0:
        raise RecordError(f"ffmpeg could not write {path} (exit code {code}): {last_line(stderr)}")
    if not os.path.exists(path) or os.path.getsize(path) == 0:
        raise RecordError(f"ffmpeg wrote nothing to {path}: {last_line(stderr)}")


def ffmpeg(path, arguments):
    try:
        done = subprocess.run(["ffmpeg", "-loglevel", "error", "-nostdin", "-y", *arguments, path],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    except OSError as error:
        raise RecordError(f"cannot run ffmpeg: {error.strerror}")
    check_output(path, done.returncode, done.stderr)


def encode(raw, video, video_format, speed, tmp):
    if video_format == "webm":
        ffmpeg(video, ["-i", raw, "-c:v", "libvpx", "-b:v", "1M", "-deadline", "good",
                       "-cpu-used", "4"])
    else:
        # Two passes: a palette made from every frame, then the frames mapped onto it. The
        # picture has at most 16 colours, so the palette holds them exactly and needs no
        # dithering; only the changed rectangle of each frame is stored.
        frames = f"setpts=PTS/{speed},fps=10"
        palette = os.path.join(tmp, "palette.png")
        ffmpeg(palette, ["-i", raw, "-vf", f"{frames},palettegen=stats_mode=diff"])
        ffmpeg(video, ["-i", raw, "-i", palette, "-lavfi",
                       f"{frames}[v];[v][1:v]paletteuse=dither=none:diff_mode=rectangle"])
    probe = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                            "csv=p=0", video], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           text=True)
    if probe.returncode != 0:
        raise RecordError(f"ffprobe cannot read {video}: {last_line(probe.stderr)}")


def record(args, video):
    with XSession(width=800, height=600) as x:
        program = x.start([args.program])
        recorder = None
        try:
            window = x.wait_for_window("Untitled")
            x.wait_for_size(window, (640, 480), timeout=10)
            time.sleep(1.0)
            title = x.screenshot(window)
            left, top = window_origin(x, window)
            raw = os.path.join(x.tmp, "run.mkv")
            recorder = subprocess.Popen(
                ["ffmpeg", "-loglevel", "error", "-y", "-f", "x11grab", "-draw_mouse", "0",
                 "-framerate", "25", "-video_size", "640x480", "-i",
                 f"{x.display}+{left},{top}", "-c:v", "ffv1", raw],
                env=x.env, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                stderr=subprocess.PIPE, text=True)
            time.sleep(1.0)
            if recorder.poll() is not None:
                check_output(raw, recorder.returncode, recorder.stderr.read())
            x.key(window, "Return")
            deadline = time.time() + 180
            while time.time() < deadline:
                if prompt_shown(x.screenshot(window)[2]):
                    break
                time.sleep(0.5)
            else:
                raise RecordError("the final prompt did not appear within 180 s")
            time.sleep(2.0)
            final = x.screenshot(window)
            _, stderr = recorder.communicate("q", timeout=60)
            check_output(raw, recorder.returncode, stderr)
            x.key(window, "space")
            program.wait(10)
            encode(raw, video, args.format, args.speed, x.tmp)
            return title, final
        finally:
            for proc in (recorder, program):
                if proc is not None and proc.poll() is None:
                    proc.send_signal(signal.SIGKILL)
                    proc.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--format", choices=["webm", "gif"], default="webm")
    parser.add_argument("--speed", type=float, default=2.0,
                        help="how many times faster than real time the GIF plays")
    args = parser.parse_args()
    video = os.path.join(args.out, f"trajectory.{args.format}")
    title_png = os.path.join(args.out, "title.png")
    final_png = os.path.join(args.out, "final.png")
    try:
        try:
            os.makedirs(args.out, exist_ok=True)
        except OSError as error:
            raise RecordError(f"cannot create {args.out}: {error.strerror}")
        title, final = record(args, video)
        for path, picture in ((title_png, title), (final_png, final)):
            try:
                write_png(path, *picture)
            except OSError as error:
                raise RecordError(f"cannot write {path}: {error.strerror}")
    except RecordError as error:
        print(f"scripts/record: {error}", file=sys.stderr)
        sys.exit(1)
    print(f"Recording: {video} ({os.path.getsize(video) / 1e6:.1f} MB)")
    print(f"Pictures: {title_png}, {final_png}")


if __name__ == "__main__":
    main()
