"""The headless recorder through its two doors: tools/record.py (what scripts/record runs) makes
a WebM and a GIF of the whole run that ffprobe reads with the run's length on the test clock,
and the recorder answers bad input (a frame rate, a key timeline, ffmpeg missing or failing, a
full disk, a folder it cannot write) with one line and exit code 1, leaving no file behind;
its stills are read whole, or refused when they are not its pictures.

Usage: test_record.py --recorder build/dev/trajectory_record
"""

import argparse
import os
import resource
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

from harness.images import read_ppm

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
RECORD = os.path.join(ROOT, "tools", "record.py")
RECORDER = None


def probe_duration(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                          "csv=p=0", path], check=True, stdout=subprocess.PIPE, text=True)
    return float(out.stdout)


def png_size_and_pixels(path):
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    width, height = struct.unpack(">II", data[16:24])
    idat = b""
    at = 8
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        if kind == b"IDAT":
            idat += data[at + 8:at + 8 + length]
        at += 12 + length
    return width, height, zlib.decompress(idat)


class WholeRun(unittest.TestCase):
    """tools/record.py --recorder: the default of scripts/record."""

    def record(self, video_format):
        with tempfile.TemporaryDirectory() as out:
            done = subprocess.run([sys.executable, RECORD, "--recorder", RECORDER, "--out", out,
                                   "--format", video_format], stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, text=True, timeout=240)
            self.assertEqual(done.returncode, 0, done.stderr)
            # "Run on the test clock: 45.297 s, 1359 frames at 30 a second"
            line = next(line for line in done.stdout.splitlines()
                        if line.startswith("Run on the test clock:"))
            length = float(line.split(":")[1].split()[0])
            frames = int(line.split(",")[1].split()[0])
            self.assertEqual(sorted(os.listdir(out)),
                             sorted([f"trajectory.{video_format}", "title.png", "final.png"]))
            pictures = [png_size_and_pixels(os.path.join(out, name))
                        for name in ("title.png", "final.png")]
            for width, height, _ in pictures:
                self.assertEqual((width, height), (640, 480))
            self.assertNotEqual(pictures[0][2], pictures[1][2])
            return length, frames, probe_duration(os.path.join(out, f"trajectory.{video_format}"))

    def test_webm_lasts_the_run_on_the_test_clock(self):
        length, frames, duration = self.record("webm")
        # The whole run: the title, 18 flights of about 42 s, the final prompt.
        self.assertGreater(length, 40)
        self.assertEqual(frames, -(-round(length * 1000) * 30 // 1000))
        self.assertLessEqual(abs(duration - length), 1 / 30, (duration, length))

    def test_gif_lasts_half_the_run(self):
        length, _, duration = self.record("gif")
        # Played twice as fast, ten frames a second.
        self.assertLessEqual(abs(duration - length / 2), 1 / 10, (duration, length))


class BadInput(unittest.TestCase):
    """One line on standard error, exit code 1, and no file left in the output folder."""

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.out = self.folder.name
        self.addCleanup(self.folder.cleanup)

    def run_recorder(self, arguments, env=None, preexec_fn=None, video="run.mov"):
        option = "--webm" if video.endswith(".webm") else "--lossless"
        done = subprocess.run([RECORDER, *arguments, option, os.path.join(self.out, video)],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                              env=env, preexec_fn=preexec_fn, timeout=120)
        return done

    def assert_refused(self, done, message):
        self.assertEqual(done.returncode, 1, done.stderr)
        lines = done.stderr.splitlines()
        self.assertEqual(len(lines), 1, done.stderr)
        self.assertIn(message, lines[0])
        self.assertEqual(os.listdir(self.out), [])

    def test_arguments_refused_before_the_run(self):
        cases = [
            # arguments, part of the message
            (["--rate", "0"], "a whole number from 1 to 240"),
            (["--rate", "241"], "a whole number from 1 to 240"),
            (["--keys", "1:<Entr>"], "unknown key name <Entr>"),
            (["--keys", "2:abc 1:<Enter>"], "1 s is in the past"),
            (["--length", "0"], "seconds above 0"),
            (["--frames", "3"], "unknown argument --frames"),
        ]
        for arguments, message in cases:
            with self.subTest(arguments=arguments):
                self.assert_refused(self.run_recorder(arguments), message)

    def test_a_time_already_past_when_its_turn_comes(self):
        # Enter is pressed half a second after the prompt appears; 0.2 s is long gone then.
        done = self.run_recorder(["--keys", "+0.5:<Enter> 0.2:x", "--length", "5"])
        self.assert_refused(done, "0.2 s is in the past: the entry before was pressed at 0.5 s")

    def test_the_program_waiting_with_no_key_left(self):
        done = self.run_recorder(["--keys", "+0.5:abc"])
        self.assert_refused(done, "the key timeline has none left")

    def test_ffmpeg_missing(self):
        with tempfile.TemporaryDirectory() as empty:
            done = self.run_recorder([], env={**os.environ, "PATH": empty})
        self.assert_refused(done, "cannot run ffmpeg: No such file or directory")

    def test_ffmpeg_failing(self):
        with tempfile.TemporaryDirectory() as bin_dir:
            fake = os.path.join(bin_dir, "ffmpeg")
            with open(fake, "w") as f:
                f.write("#!/bin/sh\necho 'Unknown encoder' >&2\nexit 1\n")
            os.chmod(fake, 0o755)
            done = self.run_recorder(["--length", "5"],
                                     env={**os.environ, "PATH": f"{bin_dir}:/usr/bin:/bin"})
        self.assert_refused(done, "ffmpeg failed (exit code 1): Unknown encoder")

    def test_a_full_disk(self):
        # A file size limit stands in for the full disk: ffmpeg's write fails at 100 kB, a
        # quarter of the run's WebM.
        def limit():
            resource.setrlimit(resource.RLIMIT_FSIZE, (100_000, 100_000))
        done = self.run_recorder([], preexec_fn=limit, video="run.webm")
        self.assert_refused(done, "ffmpeg")

    def test_a_folder_it_cannot_write(self):
        # Even root cannot create files in /proc.
        done = subprocess.run([RECORDER, "--lossless", "/proc/run.mov"], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True, timeout=60)
        self.assert_refused(done, "cannot write into /proc")

    def test_record_py_says_it_in_one_line(self):
        cases = [
            # arguments, part of the message
            (["--keys", "1:<Foo>"], "scripts/record: key entry \"1:<Foo>\": unknown key name"),
            (["--rate", "0"], "scripts/record: frame rate \"0\""),
        ]
        for arguments, message in cases:
            with self.subTest(arguments=arguments):
                done = subprocess.run([sys.executable, RECORD, "--recorder", RECORDER, "--out",
                                       self.out, *arguments], stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE, text=True, timeout=60)
                self.assert_refused(done, message)
        with tempfile.NamedTemporaryFile() as not_a_folder:
            done = subprocess.run([sys.executable, RECORD, "--recorder", RECORDER, "--out",
                                   os.path.join(not_a_folder.name, "docs")],
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                  timeout=60)
            self.assert_refused(done, "scripts/record: cannot create")


class Stills(unittest.TestCase):
    """The recorder's stills as tools/record.py reads them (harness.images.read_ppm)."""

    def test_read_whole_or_refused(self):
        cases = [
            # the file's bytes, (width, height, pixels) or None where it must be refused
            (b"P6\n2 1\n255\n\x00\x01\x02\x03\x04\x05", (2, 1, b"\x00\x01\x02\x03\x04\x05")),
            # A first pixel whose bytes are blanks stays part of the picture.
            (b"P6 2 1 255\n \n\t\x0b\x0c\r", (2, 1, b" \n\t\x0b\x0c\r")),
            (b"P6\n# a comment\n1 1\n255\n\xff\xff\xff", (1, 1, b"\xff\xff\xff")),
            (b"P6\n2 1\n255\n\x00\x01\x02", None),  # pixels missing
            (b"P3\n1 1\n255\n0 0 0", None),  # not the binary format
            (b"P6\n1 1\n65535\n\x00\x00\x00\x00\x00\x00", None),  # 16 bits a sample
            (b"P6\n1", None),  # the header ends early
        ]
        for data, expected in cases:
            with self.subTest(data=data[:16]):
                if expected is None:
                    self.assertRaises(ValueError, read_ppm, data)
                else:
                    self.assertEqual(read_ppm(data), expected)


def main():
    global RECORDER
    parser = argparse.ArgumentParser()
    parser.add_argument("--recorder", required=True)
    args, rest = parser.parse_known_args()
    RECORDER = os.path.abspath(args.recorder)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
