"""The real dialogs, lock keys and process services of the Linux platform layer, driven through
tests/window/dialog_probe under a private virtual display.

Run: python3 tests/window/test_dialogs.py --build-dir <build folder>"""

import os
import select
import subprocess
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import (XSession, parse_args, wait_exit, wait_for_titled_window,  # noqa: E402
                      wait_until_gone, window_frame)


def find_probe(build_dir):
    usual = os.path.join(build_dir, "tests", "window", "dialog_probe")
    if os.access(usual, os.X_OK):
        return usual
    for root, _dirs, files in os.walk(build_dir):
        if "dialog_probe" in files:
            path = os.path.join(root, "dialog_probe")
            if os.access(path, os.X_OK):
                return path
    raise SystemExit(f"dialog_probe not found under {build_dir}: build the target first")


def read_line(proc, timeout=10.0):
    """One line of the probe's standard output, or an AssertionError after timeout."""
    ready, _, _ = select.select([proc.stdout], [], [], timeout)
    assert ready, f"no output within {timeout} s"
    return proc.stdout.readline().decode().strip()


def fields(line):
    return dict(part.split("=", 1) for part in line.split())


def process_alive(pid):
    """False for a pid that is gone or only a zombie waiting to be reaped."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


def child_pids(pid):
    children = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                if int(f.read().rsplit(")", 1)[1].split()[1]) == pid:
                    children.append(int(entry))
        except (FileNotFoundError, ProcessLookupError):
            pass
    return children


class DialogTests:
    def __init__(self, session, probe):
        self.xs = session
        self.probe = probe

    def start(self, mode, **kwargs):
        return self.xs.start([self.probe, mode], **kwargs)

    def answer_box(self, mode, title, key):
        """Starts mode, waits for its box, checks it blocks, presses key; returns the output."""
        proc = self.start(mode)
        box = wait_for_titled_window(self.xs, title)
        time.sleep(0.2)
        assert proc.poll() is None, f"{mode}: the probe ended while its box was open"
        self.xs.key(box, key)
        code, _ = wait_exit(proc, 10)
        out = proc.stdout.read().decode()
        assert code == 0, f"{mode}: exit code {code}, stderr {proc.stderr.read()!r}"
        assert wait_until_gone(self.xs, box), f"{mode}: the box stayed after {key}"
        return out.strip()

    def click_button(self, box, index):
        """Clicks a button of a box, counted from the left (-1: the last, No on a question): the
        buttons are the runs of another colour than the background along a row low in the box.
        A box just mapped may not have drawn itself yet, so the picture is read until it shows
        its buttons, the same in two screenshots in a row."""
        deadline = time.time() + 5
        rgb = None
        while True:
            previous = rgb
            width, height, rgb = self.xs.screenshot(box)
            row = int(height * 0.83)
            background = rgb[row * width * 3:row * width * 3 + 3]
            runs, start = [], None
            for x in range(width):
                pixel = rgb[(row * width + x) * 3:(row * width + x) * 3 + 3]
                if pixel != background and start is None:
                    start = x
                elif pixel == background and start is not None:
                    runs.append((start, x))
                    start = None
            wide = [run for run in runs if run[1] - run[0] > 20]
            if (wide and rgb == previous) or time.time() > deadline:
                break
            time.sleep(0.05)
        assert wide, f"no buttons found in the box ({runs})"
        x = (wide[index][0] + wide[index][1]) // 2
        self.xs.run(["xdotool", "mousemove", "--window", str(box), str(x), str(row),
                     "click", "1"])

    # ---- boxes answered with the keyboard --------------------------------------------------
    def test_alert_box_is_closed_with_return(self):
        assert self.answer_box("alert", "Alert", "Return") == "alert=returned"

    def test_buttons_give_their_answer_to_the_caller(self):
        cases = [
            # mode, title, key, expected output
            ("ok", "Probe Notice", "Return", "answer=OK"),
            ("ok", "Probe Notice", "Escape", "answer=OK"),
            ("yes-no", "Probe Question", "Return", "answer=YES"),
        ]
        for mode, title, key, expected in cases:
            got = self.answer_box(mode, title, key)
            assert got == expected, f"{mode} + {key}: {got!r}, wanted {expected!r}"

    def test_question_ignores_escape(self):
        # Had Escape answered, the answer would be No; the Yes clicked after it must count.
        proc = self.start("yes-no")
        box = wait_for_titled_window(self.xs, "Probe Question")
        self.xs.key(box, "Escape")
        self.click_button(box, 0)
        code, _ = wait_exit(proc, 10)
        assert code == 0 and proc.stdout.read().decode().strip() == "answer=YES"

    def test_question_answers_no_by_its_button(self):
        proc = self.start("yes-no")
        box = wait_for_titled_window(self.xs, "Probe Question")
        self.click_button(box, -1)
        code, _ = wait_exit(proc, 10)
        assert code == 0 and proc.stdout.read().decode().strip() == "answer=NO"

    def test_error_dialog_yes_continues_the_statement(self):
        got = fields(self.answer_box("error", "Unhandled Error #5", "Return"))
        assert got == {"error": "continued", "pending_error": "0"}, got

    def test_error_dialog_no_stops_the_program(self):
        proc = self.start("error")
        box = wait_for_titled_window(self.xs, "Unhandled Error #5")
        self.click_button(box, -1)
        code, _ = wait_exit(proc, 10)
        assert code == 0, f"exit code {code}"
        got = fields(proc.stdout.read().decode().strip())
        assert got["error"] == "stopped", got
        assert int(got["threads_ended"]) & 1, got

    def test_closed_question_comes_back_until_answered(self):
        # Yes/No offers no third way out: closing it through the window manager shows it again.
        proc = self.start("yes-no")
        box = wait_for_titled_window(self.xs, "Probe Question")
        frame = window_frame(self.xs, box)
        self.xs.close_window(box)
        # The box shown again often gets the old box's window id, so the frame tells them apart.
        assert wait_until_gone(self.xs, box, frame=frame), \
            "the window manager could not close the box"
        again = wait_for_titled_window(self.xs, "Probe Question")
        assert proc.poll() is None, "the probe ended without an answer"
        self.xs.key(again, "Return")
        code, _ = wait_exit(proc, 10)
        assert code == 0 and proc.stdout.read().decode().strip() == "answer=YES"

    def test_closed_notice_counts_as_ok(self):
        proc = self.start("ok")
        box = wait_for_titled_window(self.xs, "Probe Notice")
        self.xs.close_window(box)
        code, _ = wait_exit(proc, 10)
        assert code == 0 and proc.stdout.read().decode().strip() == "answer=OK"

    # ---- no box outlives its program -------------------------------------------------------
    def test_box_dies_with_its_program(self):
        proc = self.start("orphan", stdin=subprocess.PIPE)
        pid = int(fields(read_line(proc))["pid"])
        box = wait_for_titled_window(self.xs, "Orphan Probe")
        helpers = child_pids(pid)
        assert helpers, "expected the box to run in a child process"
        proc.stdin.write(b"\n")
        proc.stdin.flush()
        code, _ = wait_exit(proc, 10)
        assert code == 0, f"exit code {code}"
        assert wait_until_gone(self.xs, box, 5), "the box outlived its program"
        deadline = time.time() + 5
        while time.time() < deadline and any(process_alive(p) for p in helpers):
            time.sleep(0.05)
        assert not any(process_alive(p) for p in helpers), f"helpers alive: {helpers}"

    # ---- lock keys -------------------------------------------------------------------------
    def bind_scroll_lock_to_its_light(self):
        """The stock keymap binds Scroll Lock to no modifier, so its light never changes; bind
        it to Mod3, as keyboards configured to show Scroll Lock do."""
        keymap = self.xs.run(["xkbcomp", self.xs.display, "-"])
        anchor = "    modifier_map Lock { <CAPS> };\n"
        assert anchor in keymap, "unexpected keymap layout"
        keymap = keymap.replace(anchor, anchor + "    modifier_map Mod3 { <SCLK> };\n")
        subprocess.run(["xkbcomp", "-w", "0", "-", self.xs.display], input=keymap.encode(),
                       env=self.xs.env, capture_output=True, check=True, timeout=30)

    def test_lock_keys_follow_the_keyboard(self):
        self.bind_scroll_lock_to_its_light()
        proc = self.start("locks", stdin=subprocess.PIPE)

        def state():
            proc.stdin.write(b"\n")
            proc.stdin.flush()
            return {k: v == "1" for k, v in fields(read_line(proc)).items()}

        def wait_for(name, value):
            deadline = time.time() + 3
            while time.time() < deadline:
                current = state()
                if current[name] == value:
                    return current
                time.sleep(0.05)
            raise AssertionError(f"{name} stayed {not value}")

        try:
            start = state()
            for name, keysym in (("caps", "Caps_Lock"), ("num", "Num_Lock"),
                                 ("scroll", "Scroll_Lock")):
                self.xs.key_focused(keysym)
                changed = wait_for(name, not start[name])
                others = {k: v for k, v in changed.items() if k != name}
                assert others == {k: v for k, v in start.items() if k != name}, changed
                self.xs.key_focused(keysym)
                assert wait_for(name, start[name]) == start
        finally:
            proc.stdin.close()
            wait_exit(proc, 5)

    # ---- the process services --------------------------------------------------------------
    def test_clock_sleep_paths_and_time_of_day(self):
        proc = self.start("basics")
        code, _ = wait_exit(proc, 10)
        assert code == 0
        out = {}
        for line in proc.stdout.read().decode().splitlines():
            out.update(fields(line))
        real = os.path.realpath(self.probe)
        assert out["exe"] == real, out
        assert out["chdir_missing"] == "0" and out["chdir_exe"] == "1", out
        assert out["cwd"] == os.path.dirname(real), out
        wall = int(out["wall"])
        assert abs(wall - time.time()) < 10, out
        local = time.localtime(wall)
        assert out["converted"] == "1"
        assert out["time"] == f"{local.tm_hour}:{local.tm_min}:{local.tm_sec}", out
        # Signals every 20 ms must not cut the sleep short.
        assert int(out["slept_300"]) >= 300, out


def test_without_display(probe):
    """No display: no box, the answer NONE, the message on standard error, no hang."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}

    def run(mode, stdin=b""):
        return subprocess.run([probe, mode], env=env, input=stdin, capture_output=True,
                              timeout=20)

    ok = run("ok")
    assert ok.returncode == 0 and ok.stdout.decode().strip() == "answer=NONE", ok
    assert "Probe Notice\nThe probe has a notice.\n" in ok.stderr.decode(), ok.stderr

    error = run("error")
    assert fields(error.stdout.decode().strip()) == {"error": "continued",
                                                     "pending_error": "0"}, error
    expected = ("Unhandled Error #5\nLine: 12 (in main module)\nIllegal function call\n"
                "Continue?\n")
    assert expected in error.stderr.decode(), error.stderr

    locks = run("locks", b"\n")
    assert locks.stdout.decode().strip() == "caps=0 num=0 scroll=0", locks


def main():
    args = parse_args()
    probe = find_probe(args.build_dir)
    passed = failed = 0

    def record(name, fn, *fn_args):
        nonlocal passed, failed
        try:
            fn(*fn_args)
            passed += 1
            print(f"PASS {name}")
        except Exception:  # a failed case must not stop the others
            failed += 1
            print(f"FAIL {name}")
            traceback.print_exc()
        sys.stdout.flush()

    names = [n for n in dir(DialogTests) if n.startswith("test_")]
    for name in names:
        # A fresh display per case, so a box left behind cannot disturb the next one.
        with XSession() as session:
            record(name, getattr(DialogTests(session, probe), name))
    record("test_without_display", test_without_display, probe)

    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
