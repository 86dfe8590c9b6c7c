"""Records a whole run of the demonstration into a WebM video or an animated GIF, with PNG
pictures of the title screen and of the final picture. Two ways:

- headless (the default): the recorder (app/main_record.cpp) runs the script on the test
  clock and pipes the window's frames, one at each moment of the frame rate, into ffmpeg. No
  display; the run takes a few seconds, and every frame is exactly the picture of its moment.
  The pictures are those shown as the keys are pressed (the title prompt before Enter, the
  final picture before the last key).
- filmed (--filmed): the real program on a private virtual display, its window filmed with
  ffmpeg (without the mouse pointer) in real time, for checking the real window.

Either way it encodes a GIF in two passes (its palette, then the frames) from a lossless file,
checks that ffprobe can read the result, and writes every file under a temporary name in the
output folder, renamed when complete. Any failure ends it with one line naming what failed
and exit code 1."""

import argparse
import os
import signal
import subprocess
import sys
import tempfile
import time

from harness.images import read_ppm, write_png
from harness.xsession import XSession

WHITE = b"\xff\xff\xff"
# What the recorder types by default (app/recording.h): Enter a second after the title prompt
# appears, a key two seconds after the final prompt, as the filmed way does.
DEFAULT_KEYS = "+1:<Enter> +2:<Space>"


class RecordError(Exception):
    pass


def temporary_beside(path):
    folder, name = os.path.split(path)
    return os.path.join(folder, f".{name}.{os.getpid()}.part")


def remove_quietly(path):
    try:
        os.unlink(path)
    except OSError:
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


def probe_duration(video):
    """The length ffprobe reads from the file, in seconds."""
    try:
        probe = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration",
                                "-of", "csv=p=0", video], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
    except OSError as error:
        raise RecordError(f"cannot run ffprobe: {error.strerror}")
    try:
        if probe.returncode != 0:
            raise ValueError
        return float(probe.stdout.strip())
    except ValueError:
        raise RecordError(f"ffprobe cannot read {video}: {last_line(probe.stderr)}")


def encode(raw, video, video_format, speed, tmp):
    """Encodes the lossless file raw into video, under a temporary name until it is read back."""
    part = temporary_beside(video)
    try:
        if video_format == "webm":
            ffmpeg(part, ["-i", raw, "-c:v", "libvpx", "-b:v", "1M", "-deadline", "good",
                          "-cpu-used", "4", "-f", "webm"])
        else:
            # Two passes: a palette made from every frame, then the frames mapped onto it. The
            # picture has at most 16 colours, so the palette holds them exactly and needs no
            # dithering; only the changed rectangle of each frame is stored.
            frames = f"setpts=PTS/{speed},fps=10"
            palette = os.path.join(tmp, "palette.png")
            ffmpeg(palette, ["-i", raw, "-vf", f"{frames},palettegen=stats_mode=diff"])
            ffmpeg(part, ["-i", raw, "-i", palette, "-lavfi",
                          f"{frames}[v];[v][1:v]paletteuse=dither=none:diff_mode=rectangle",
                          "-f", "gif"])
        probe_duration(part)
        os.replace(part, video)
    finally:
        remove_quietly(part)


def record_filmed(args, video):
    """The real program in a window on a private virtual display, filmed in real time."""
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


def read_still(path):
    """(width, height, rgb bytes) of a still the recorder wrote (a binary PPM)."""
    with open(path, "rb") as f:
        data = f.read()
    try:
        return read_ppm(data)
    except ValueError as error:
        raise RecordError(f"{path} is not a picture of the recorder's: {error}") from None


def record_headless(args, video):
    """The script on the test clock: the frames of every moment straight into ffmpeg."""
    with tempfile.TemporaryDirectory(prefix="record-") as tmp:
        command = [args.recorder, "--rate", str(args.rate), "--keys", args.keys,
                   "--stills", tmp]
        raw = os.path.join(tmp, "run.mov")
        # The WebM comes straight from the frames; a GIF's two passes read the lossless file.
        command += ["--webm", video] if args.format == "webm" else ["--lossless", raw]
        try:
            done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  text=True)
        except OSError as error:
            raise RecordError(f"cannot run {args.recorder}: {error.strerror}")
        if done.returncode != 0:
            raise RecordError(last_line(done.stderr).removeprefix("trajectory_record: "))
        report = dict(line.split(" ", 1) for line in done.stdout.splitlines() if " " in line)
        if args.format == "gif":
            encode(raw, video, args.format, args.speed, tmp)
        else:
            probe_duration(video)
        stills = sorted((name for name in os.listdir(tmp) if name.startswith("key-")),
                        key=lambda name: int(name[4:-4]))
        if not stills:
            raise RecordError("the recorder pressed no key: no title picture")
        title = read_still(os.path.join(tmp, stills[0]))
        final = read_still(os.path.join(tmp, stills[-1]))
        print(f"Run on the test clock: {int(report['length_ms']) / 1000:.3f} s, "
              f"{report['frames']} frames at {args.rate} a second")
        return title, final


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--recorder", help="the headless recorder (trajectory_record)")
    parser.add_argument("--program", help="the program, filmed in a window (--filmed)")
    parser.add_argument("--filmed", action="store_true",
                        help="film the real window on a virtual display in real time")
    parser.add_argument("--out", required=True)
    parser.add_argument("--format", choices=["webm", "gif"], default="webm")
    parser.add_argument("--speed", type=float, default=2.0,
                        help="how many times faster than real time the GIF plays")
    parser.add_argument("--rate", default="30", help="frames a second (headless; 1 to 240)")
    parser.add_argument("--keys", default=DEFAULT_KEYS,
                        help="the key timeline (headless): WHEN:KEYS entries, see app/recording.h")
    args = parser.parse_args()
    if not (args.program if args.filmed else args.recorder):
        parser.error("--filmed needs --program, the headless way --recorder")
    video = os.path.join(args.out, f"trajectory.{args.format}")
    title_png = os.path.join(args.out, "title.png")
    final_png = os.path.join(args.out, "final.png")
    try:
        try:
            os.makedirs(args.out, exist_ok=True)
        except OSError as error:
            raise RecordError(f"cannot create {args.out}: {error.strerror}")
        if not os.access(args.out, os.W_OK | os.X_OK):
            raise RecordError(f"cannot write into {args.out}: Permission denied")
        title, final = record_filmed(args, video) if args.filmed else record_headless(args, video)
        for path, picture in ((title_png, title), (final_png, final)):
            part = temporary_beside(path)
            try:
                write_png(part, *picture)
                os.replace(part, path)
            except OSError as error:
                remove_quietly(part)
                raise RecordError(f"cannot write {path}: {error.strerror}")
    except RecordError as error:
        print(f"scripts/record: {error}", file=sys.stderr)
        sys.exit(1)
    size = os.path.getsize(video)
    size_text = f"{size / 1e6:.1f} MB" if size >= 1e6 else f"{size / 1e3:.0f} kB"
    print(f"Recording: {video} ({size_text}, {probe_duration(video):.2f} s)")
    print(f"Pictures: {title_png}, {final_png}")


if __name__ == "__main__":
    main()
