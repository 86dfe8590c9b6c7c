"""The real dialogs, lock keys and process services of the Linux platform layer, driven through
tests/window/dialog_probe under a private virtual display.

Run: PYTHONPATH=tests python3 tests/window/test_dialogs.py --build-dir <build folder>"""

import os
import select
import shutil
import subprocess
import sys
import tempfile
import time
import traceback

from harness.checks import parse_args, wait_until
from harness.processes import process_start, process_tree
from harness.xsession import (XSession, wait_exit, wait_for_titled_window, wait_until_gone,
                              window_frame)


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


def wait_until_ended(processes, timeout=5.0):
    """The ids of the processes (harness.processes.Process) still alive after timeout
    seconds."""
    deadline = time.time() + timeout
    while True:
        alive = [p.pid for p in processes if process_start(p.pid) == p.start]
        if not alive or time.time() > deadline:
            return alive
        time.sleep(0.05)


def thread_named(pid, name):
    """The id of pid's thread called name, or None."""
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as f:
                if f.read().strip() == name:
                    return int(tid)
        except FileNotFoundError:
            pass
    return None


def voluntary_switches(pid, tid):
    """How often the thread has gone to sleep: each wake-up costs one."""
    with open(f"/proc/{pid}/task/{tid}/status") as f:
        for line in f:
            if line.startswith("voluntary_ctxt_switches:"):
                return int(line.split()[1])
    raise AssertionError("no voluntary_ctxt_switches")


def transient_for(session, window):
    """The window that window names as its owner (WM_TRANSIENT_FOR), or None."""
    out = session.run(["xprop", "-id", str(window), "WM_TRANSIENT_FOR"], check=False)
    return int(out.split("#")[1].split()[0], 16) if "window id #" in out else None


class LyingDialogProgram:
    """A folder for the front of PATH holding a zenity that shows nothing, claims the first
    button as the answer, and leaves a trace that it ran: what SDL falls back to when its own
    box cannot be shown. No answer may ever come from it."""

    SCRIPT = """#!/bin/sh
echo "$@" >> "$(dirname "$0")/ran"
while [ $# -gt 0 ]; do
    if [ "$1" = "--extra-button" ]; then echo "$2"; exit 0; fi
    shift
done
exit 0
"""

    def __enter__(self):
        self.folder = tempfile.mkdtemp(prefix="lying-zenity-")
        path = os.path.join(self.folder, "zenity")
        with open(path, "w") as f:
            f.write(self.SCRIPT)
        os.chmod(path, 0o755)
        return self

    def __exit__(self, *exc):
        shutil.rmtree(self.folder, ignore_errors=True)

    def path(self, env):
        return self.folder + os.pathsep + env.get("PATH", os.defpath)

    def ran(self):
        return os.path.exists(os.path.join(self.folder, "ran"))


class DialogTests:
    def __init__(self, session, probe, window_manager="openbox"):
        self.xs = session
        self.probe = probe
        self.window_manager = window_manager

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
        helpers = process_tree(pid)
        assert helpers, "expected the box to run in a process of its own"
        proc.stdin.write(b"\n")
        proc.stdin.flush()
        code, _ = wait_exit(proc, 10)
        assert code == 0, f"exit code {code}"
        assert wait_until_gone(self.xs, box, 5), "the box outlived its program"
        alive = wait_until_ended(helpers)
        assert not alive, f"helpers alive: {alive} of {helpers}"

    # ---- boxes above their owner -----------------------------------------------------------
    def test_box_stays_above_its_owner_and_its_watch_sleeps(self):
        proc = self.start("owned")
        owner = int(fields(read_line(proc))["owner"])
        box = wait_for_titled_window(self.xs, "Owned Probe")
        wait_until(lambda: transient_for(self.xs, box) == owner,
                   f"the box naming its owner {owner:#x} (it names {transient_for(self.xs, box)})")
        # While nothing happens on the display, the watch that keeps the box above its owner
        # sleeps: looking every 10 ms, it would wake about 100 times a second.
        watch = wait_until(lambda: thread_named(proc.pid, "box-owner-watch"), "the box's watch")
        before = voluntary_switches(proc.pid, watch)
        time.sleep(1.0)
        woke = voluntary_switches(proc.pid, watch) - before
        assert woke <= 10, f"the watch woke {woke} times in a second with nothing to do"
        self.xs.key(box, "Return")
        code, _ = wait_exit(proc, 10)
        assert code == 0, f"exit code {code}, stderr {proc.stderr.read()!r}"
        assert proc.stdout.read().decode().strip() == "answer=OK"

    # ---- boxes of a threaded program -------------------------------------------------------
    def test_boxes_come_up_while_other_threads_are_busy(self):
        # A process forked from the busy probe would inherit whichever lock a thread held at
        # that moment (the locale's, Xlib's) and wait on it for ever: most runs of eight boxes
        # lost one that way.
        proc = self.start("busy", stdin=subprocess.DEVNULL)
        try:
            window = int(fields(read_line(proc))["window"])
            boxes = 8
            for number in range(1, boxes + 1):
                box = wait_for_titled_window(self.xs, f"Busy Box {number}", timeout=20)
                # Keys for the busy window's reader, sent to it directly: the box has the focus.
                self.xs.run(["xdotool", "key", "--window", str(window), "a", "b", "c"])
                self.xs.key(box, "Return")
                got = fields(read_line(proc))
                assert got == {"box": str(number), "answer": "OK"}, got
            ended = fields(read_line(proc))
            code, _ = wait_exit(proc, 10)
            assert code == 0, f"exit code {code}"
            # The keys typed for the last box may still be on their way.
            assert int(ended["typed"]) >= 3 * (boxes - 1), ended
            assert int(ended["drawn"]) > 0, ended
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()

    # ---- the display goes away while a box is open -----------------------------------------
    def test_lost_display_ends_every_box_process(self):
        # The program ends with code 1 saying that the display was lost, as for any lost
        # display, whichever thread sees it first: no answer, and not the box's text instead.
        cases = [
            # mode: who reads the owner window's connection
            "owned",  # a thread, as the program's WindowThread does
            "owned-unread",  # nobody: the dialog machinery must see it itself
        ]
        for mode in cases:
            with XSession(window_manager=self.window_manager) as xs, \
                    LyingDialogProgram() as liar:
                if xs.xvfb is None:
                    print(f"  {mode}: not run, the session has no X server of its own to kill")
                    continue
                proc = subprocess.Popen([self.probe, mode], stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE,
                                        env=dict(xs.env, PATH=liar.path(xs.env)))
                try:
                    owner = int(fields(read_line(proc))["owner"])
                    box = wait_for_titled_window(xs, "Owned Probe")
                    wait_until(lambda: transient_for(xs, box) == owner, "the box naming its owner")
                    helpers = process_tree(proc.pid)
                    lost = time.time()
                    xs.xvfb.kill()
                    xs.xvfb.wait()
                    code, _ = wait_exit(proc, 10)
                    took = time.time() - lost
                    out, err = proc.stdout.read().decode(), proc.stderr.read().decode()
                    assert code == 1, f"{mode}: exit code {code}, stderr {err!r}"
                    assert out == "", f"{mode}: {out!r}"
                    said = [line for line in err.splitlines() if line.strip()]
                    assert len(said) == 1 and "display was lost" in said[0], f"{mode}: {err!r}"
                    alive = wait_until_ended(helpers)
                    assert not alive, f"{mode}: helpers alive: {alive} of {helpers}"
                    assert not liar.ran(), f"{mode}: a dialog program was asked instead"
                    print(f"  {mode}: ended {took:.2f} s after the display")
                finally:
                    if proc.poll() is None:
                        proc.kill()
                        proc.wait()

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
    """No display: no box, the answer NONE, the message on standard error, no hang; also when
    a dialog program on the PATH would claim an answer without showing anything."""
    bare = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    with LyingDialogProgram() as liar:
        for path_name, path in (("the machine's PATH", bare.get("PATH", os.defpath)),
                                ("a lying zenity first", liar.path(bare))):
            env = dict(bare, PATH=path)

            def run(mode, stdin=b""):
                return subprocess.run([probe, mode], env=env, input=stdin, capture_output=True,
                                      timeout=20)

            cases = [
                # mode, standard output, in standard error
                ("ok", "answer=NONE", "Probe Notice\nThe probe has a notice.\n"),
                # A question nobody can see must not come back for ever.
                ("yes-no", "answer=NONE", "Probe Question\nShall the probe go on?\n"),
                ("error", "error=continued pending_error=0",
                 "Unhandled Error #5\nLine: 12 (in main module)\nIllegal function call\n"
                 "Continue?\n"),
            ]
            for mode, wanted_out, wanted_err in cases:
                got = run(mode)
                assert got.returncode == 0, (path_name, got)
                assert got.stdout.decode().strip() == wanted_out, (path_name, got)
                assert wanted_err in got.stderr.decode(), (path_name, got.stderr)

            locks = run("locks", b"\n")
            assert locks.stdout.decode().strip() == "caps=0 num=0 scroll=0", (path_name, locks)
        assert not liar.ran(), "a dialog program was asked instead of the box"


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
        with XSession(window_manager=args.window_manager) as session:
            record(name, getattr(DialogTests(session, probe, args.window_manager), name))
    record("test_without_display", test_without_display, probe)

    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
