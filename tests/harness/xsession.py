"""A private virtual display for the window tests: Xvfb and a window manager (or GNOME's
compositor with its Xwayland), and the small tools the tests need to look at windows, type
keys, take screenshots, close windows and compare pictures with the page, including where a
page lands on a full screen.

Every test starts its own XSession, so tests need no display of the machine and can run alone.
Screenshots are read straight from xwd's format (harness.images), so no image library is
needed."""

import math
import os
import shutil
import signal
import stat
import struct
import subprocess
import tempfile
import threading
import time

from harness.checks import wait_until
from harness.images import count_differences, parse_xwd

# The window manager must leave Alt+F4 to the program: its configuration binds no keys.
OPENBOX_CONFIG = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy></placement>
  <keyboard></keyboard>
  <mouse></mouse>
  <applications><application class="*"><decor>yes</decor></application></applications>
</openbox_config>
"""


# i3's configuration: nothing but the font its title bars need, so no bar, no key bindings
# and no note about a configuration to convert (a file without the version line is taken for
# an old one and converted, bar included).
I3_CONFIG = """# i3 config file (v4)
font fixed
"""

# Where X servers put their sockets. Xwayland needs it writable for everyone (with the sticky
# bit), as every X server creates it; mutter refuses to start Xwayland otherwise.
X11_SOCKET_FOLDER = "/tmp/.X11-unix"


class SessionUnavailable(Exception):
    """This kind of session cannot run on this machine; the message says why."""


# The title of the throwaway window that shows the window manager at work (x11-apps' xlogo).
READY_TITLE = "xsession-ready"


class XSession:
    def __init__(self, width=1280, height=1024, window_manager=True):
        """window_manager: True (the same as "openbox"), False or "none" for none, or a name of
        WINDOW_MANAGERS. "mutter" raises SessionUnavailable where it cannot run."""
        if window_manager is True:
            window_manager = "openbox"
        if window_manager in (False, None, "none"):
            window_manager = None
        self.kind = window_manager or "none"
        self.tmp = tempfile.mkdtemp(prefix="xsession-")
        self.xvfb = self.wm = self.mutter = self.bus = None
        try:
            if window_manager == "mutter":
                self._start_mutter(width, height)
            else:
                self._start_xvfb(width, height)
                if window_manager:
                    self.wm = subprocess.Popen(self._window_manager_command(window_manager),
                                               env=self.wm_env, stdout=subprocess.DEVNULL,
                                               stderr=subprocess.DEVNULL)
            if self.wm is not None:
                self._wait_for_window_manager()
        except BaseException:
            self.close()
            raise

    def _start_xvfb(self, width, height):
        read_fd, write_fd = os.pipe()
        # -noreset: by default the server resets whenever its last client leaves, and a client
        # that connects during the reset is refused; the window manager starting while the
        # first xprop of _wait_for_window_manager left was seen to fail that way.
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{width}x{height}x24",
             "-nolisten", "tcp", "-noreset", "+extension", "GLX"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        number = b""
        with os.fdopen(read_fd, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    raise RuntimeError("Xvfb did not start")
                number += chunk
        self.display = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.display)
        self.env.pop("WAYLAND_DISPLAY", None)

    # ---- GNOME's compositor ----------------------------------------------------------------
    def _start_mutter(self, width, height, timeout=30.0):
        """mutter as a headless Wayland compositor with one virtual monitor, on a session bus
        of its own; the program and the tools talk to the Xwayland it starts. Its display and
        the key to it are learnt from a command mutter launches once that display is ready."""
        missing = [c for c in ("mutter", "Xwayland", "dbus-daemon") if not shutil.which(c)]
        if missing:
            raise SessionUnavailable(f"not installed: {', '.join(missing)} (Debian packages "
                                     "mutter, xwayland, dbus-daemon)")
        self._prepare_x11_socket_folder()
        runtime_dir = os.path.join(self.tmp, "run")
        os.mkdir(runtime_dir, 0o700)
        # Nothing of the machine's own desktop: no display, bus or settings of its user.
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS",
                            "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP")}
        env.update(HOME=self.tmp, XDG_RUNTIME_DIR=runtime_dir,
                   XDG_CONFIG_HOME=os.path.join(self.tmp, "c"),
                   XDG_CACHE_HOME=os.path.join(self.tmp, "cache"),
                   XDG_DATA_HOME=os.path.join(self.tmp, "data"), GSETTINGS_BACKEND="memory")
        self.mutter_log = os.path.join(self.tmp, "mutter.log")
        log = open(self.mutter_log, "wb")
        # The bus is this process's own child rather than dbus-run-session's, which leaves its
        # bus to whoever adopts orphans when it ends: in a container that is often a process
        # that never reaps them.
        self.bus = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=log,
            start_new_session=True)
        address = self.bus.stdout.readline().decode().strip()
        if not address:
            log.close()
            raise SessionUnavailable(f"the session bus did not start: {self._mutter_error()}")
        env["DBUS_SESSION_BUS_ADDRESS"] = address
        found = os.path.join(self.tmp, "mutter-display")
        # The command mutter launches writes the X display and its key, then waits while this
        # process lives. A test killed without the chance to clean up (a ctest time-out) thus
        # still ends the session: mutter ends when its command does, and the command ends the
        # bus.
        report = ('echo "$DISPLAY ${XAUTHORITY:--}" > "$0.part" && mv "$0.part" "$0" && '
                  'while kill -0 "$1" 2>/dev/null; do sleep 1; done; kill "$2"')
        # A process group of its own, so that whatever it started (Xwayland, the command) can
        # be ended with it.
        self.mutter = subprocess.Popen(
            ["mutter", "--wayland", "--headless", "--virtual-monitor", f"{width}x{height}",
             "--", "sh", "-c", report, found, str(os.getpid()), str(self.bus.pid)],
            env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
            start_new_session=True)
        log.close()
        deadline = time.time() + timeout
        while not os.path.exists(found):
            if self.mutter.poll() is not None:
                raise SessionUnavailable(f"mutter ended with code {self.mutter.returncode} "
                                         f"before its display was ready: {self._mutter_error()}")
            if time.time() > deadline:
                raise SessionUnavailable(f"mutter offered no X display within {timeout:.0f} s: "
                                         f"{self._mutter_error()}")
            time.sleep(0.02)
        with open(found) as f:
            self.display, authority = f.read().split()
        self.env = dict(env, DISPLAY=self.display)
        if authority != "-":
            self.env["XAUTHORITY"] = authority
        self.wm = self.mutter
        self.wm_env = self.env

    def _mutter_error(self):
        """The last lines mutter and its bus wrote, short of its chatter."""
        try:
            with open(self.mutter_log, errors="replace") as f:
                lines = [line.strip() for line in f if line.strip()]
        except OSError:
            return "no output"
        lines = [line for line in lines if "-Message:" not in line] or lines
        return " | ".join(lines[-3:]) or "no output"

    @staticmethod
    def _prepare_x11_socket_folder():
        """Xwayland's sockets go into X11_SOCKET_FOLDER, which must be writable for everyone.
        mutter creates it itself when it is missing, but only as writable for its owner, and
        then refuses to use it: so the folder is made here first, as every X server makes it,
        and one left in that state (by an earlier mutter) is given the usual mode back."""
        try:
            os.mkdir(X11_SOCKET_FOLDER)
            os.chmod(X11_SOCKET_FOLDER, 0o1777)
        except FileExistsError:
            pass
        info = os.lstat(X11_SOCKET_FOLDER)
        if not stat.S_ISDIR(info.st_mode):
            raise SessionUnavailable(f"{X11_SOCKET_FOLDER} is not a folder")
        if stat.S_IMODE(info.st_mode) & 0o1777 != 0o1777:
            if info.st_uid != os.geteuid():
                raise SessionUnavailable(
                    f"{X11_SOCKET_FOLDER} has mode {stat.S_IMODE(info.st_mode):o}, not 1777, and "
                    "belongs to another user: Xwayland cannot put its socket there")
            os.chmod(X11_SOCKET_FOLDER, 0o1777)

    def _stop_mutter(self):
        # Asked to stop, mutter ends Xwayland and its command and removes the display's socket
        # and lock file; whatever is left of its group goes with a kill. Then the bus.
        if self.mutter is not None:
            if self.mutter.poll() is None:
                self.mutter.terminate()
                try:
                    self.mutter.wait(5)
                except subprocess.TimeoutExpired:
                    pass
            try:
                os.killpg(self.mutter.pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass
            self.mutter.wait()
            self._remove_stale_display_files()
        if self.bus.poll() is None:
            self.bus.terminate()
            try:
                self.bus.wait(5)
            except subprocess.TimeoutExpired:
                self.bus.kill()
                self.bus.wait()
        self.bus.stdout.close()

    def _remove_stale_display_files(self):
        """A lock file and socket of this session's display whose server is gone (a mutter
        that had to be killed leaves them) would hold the display number for good."""
        number = getattr(self, "display", ":").lstrip(":").split(".")[0]
        if not number.isdigit():
            return
        lock = f"/tmp/.X{number}-lock"
        try:
            with open(lock) as f:
                owner = int(f.read().strip() or 0)
        except (OSError, ValueError):
            return
        if owner > 0 and os.path.exists(f"/proc/{owner}"):
            return
        for path in (lock, os.path.join(X11_SOCKET_FOLDER, f"X{number}")):
            try:
                os.unlink(path)
            except OSError:
                pass

    def _window_manager_command(self, name):
        # A home of its own, so no configuration of the machine's user is read.
        self.wm_env = dict(self.env, HOME=self.tmp, XDG_CONFIG_HOME=os.path.join(self.tmp, "c"))
        if name == "openbox":
            config = os.path.join(self.tmp, "rc.xml")
            with open(config, "w") as f:
                f.write(OPENBOX_CONFIG)
            return ["openbox", "--config-file", config]
        if name == "openbox-default":
            return ["openbox", "--config-file", "/etc/xdg/openbox/rc.xml"]
        if name == "icewm":
            return ["icewm"]
        if name == "i3":
            config = os.path.join(self.tmp, "i3.conf")
            with open(config, "w") as f:
                f.write(I3_CONFIG)
            # Its socket for commands goes below the runtime folder, here the session's own.
            runtime_dir = os.path.join(self.tmp, "run")
            os.makedirs(runtime_dir, 0o700, exist_ok=True)
            self.wm_env["XDG_RUNTIME_DIR"] = runtime_dir
            return ["i3", "-c", config]
        raise ValueError(f"unknown window manager {name!r}")

    def _wait_for_window_manager(self, timeout=10.0):
        deadline = time.time() + timeout
        while "window id" not in self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                          check=False):
            if time.time() > deadline:
                raise RuntimeError("window manager did not start")
            time.sleep(0.05)
        # The property alone does not show that the manager handles requests yet: openbox
        # 3.6 was seen sitting in its event loop with a box's map request read but never
        # handled (its loop looks only at Xlib's queue, not at the events its start-up
        # already took from it), so the box stayed unmapped for good. A window that gets
        # managed shows the manager at work, with everything read before handled.
        ready = self.start(["xlogo", "-title", READY_TITLE, "-geometry", "16x16+0+0"])
        try:
            while not any(w in self.managed_windows() for w in self.find_windows(READY_TITLE)):
                if time.time() > deadline:
                    raise RuntimeError("window manager manages no window")
                self.nudge_window_manager()
                time.sleep(0.05)
        finally:
            ready.kill()
            ready.wait()
        while self.find_windows(READY_TITLE):
            if time.time() > deadline:
                raise RuntimeError("window manager kept the start-up window")
            time.sleep(0.05)

    def managed_windows(self):
        """The client windows the window manager manages (_NET_CLIENT_LIST)."""
        out = self.run(["xprop", "-root", "-notype", "_NET_CLIENT_LIST"], check=False)
        _, _, ids = out.partition("#")
        return [int(w.strip(), 16) for w in ids.split(",") if w.strip()]

    def nudge_window_manager(self):
        """Changes a property of the root window, which wakes the window manager: a manager
        that sits on events it has read but not handled (see _wait_for_window_manager)
        handles them then."""
        self.run(["xprop", "-root", "-f", "XSESSION_NUDGE", "32c", "-set", "XSESSION_NUDGE",
                  str(int(time.time() * 1000) & 0x7FFFFFFF)], check=False)

    def close(self):
        if self.bus is not None:
            self._stop_mutter()
        for proc in (self.wm, self.xvfb):
            if proc and proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def kill_server(self):
        """Kills the X server at once, as a crash would, and waits until it is gone; returns
        the moment the signal was sent. The window manager goes with it."""
        if self.xvfb is None:
            raise RuntimeError(f"a {self.kind} session has no X server of its own to kill")
        sent = time.time()
        self.xvfb.send_signal(signal.SIGKILL)
        self.xvfb.wait()
        return sent

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # ---- tools -----------------------------------------------------------------------------
    def run(self, argv, check=True):
        result = subprocess.run(argv, env=self.env, capture_output=True, text=True, timeout=30)
        if check and result.returncode != 0:
            raise RuntimeError(f"{argv} failed: {result.stderr}")
        return result.stdout

    def start(self, argv, extra_env=None, **kwargs):
        return subprocess.Popen(argv, env=dict(self.env, **(extra_env or {})),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kwargs)

    def find_windows(self, name):
        out = self.run(["xdotool", "search", "--onlyvisible", "--name", f"^{name}$"],
                       check=False)
        return [int(w) for w in out.split()]

    def wait_for_window(self, name, timeout=30.0):
        """The first viewable window named name; with a window manager, only once the manager
        manages it, so that keys, close requests and its frame apply to it."""
        return self.wait_for(lambda: self.find_windows(name), f"window named {name!r}",
                             timeout)

    def wait_for(self, find, what, timeout):
        """Polls find() (window ids) until one of them is ready: viewable, as find()
        checks, and managed when a window manager runs."""
        start = time.time()
        while time.time() < start + timeout:
            windows = find()
            if windows and self.wm is not None:
                managed = self.managed_windows()
                windows = [w for w in windows if w in managed]
            if windows:
                return windows[0]
            if time.time() > start + 1.0:
                self.nudge_window_manager()
            time.sleep(0.05)
        raise AssertionError(f"no managed {what} within {timeout} s")

    def window_size(self, window):
        return self.window_geometry(window)[2:]

    def window_geometry(self, window):
        """(x, y, width, height) of the window's client area, x and y on the screen."""
        out = self.run(["xwininfo", "-id", str(window)])
        values = {}
        for line in out.splitlines():
            line = line.strip()
            if ":" in line:
                key, _, value = line.partition(":")
                values[key.strip()] = value.strip()
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                int(values["Width"]), int(values["Height"]))

    def input_focus(self):
        """The window that has the X server's input focus (1 for PointerRoot, 0 for none)."""
        out = self.run(["xdotool", "getwindowfocus", "-f"], check=False).strip()
        return int(out) if out.isdigit() else 0

    def wait_for_size(self, window, size, timeout=5.0):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if self.window_size(window) == size:
                return time.time()
            time.sleep(0.02)
        raise AssertionError(f"window stayed {self.window_size(window)}, wanted {size}")

    def key(self, window, *keys):
        self.activate(window)
        argv = ["xdotool", "key", "--window", str(window), "--clearmodifiers", *keys]
        result = subprocess.run(argv, env=self.env, capture_output=True, text=True, timeout=30)
        # A key that ends the program (Ctrl+Break, an answer that closes a box) can take the
        # window away before xdotool lets go of the keys, which xdotool reports as its own
        # failure: a failure counts only while the window is still there.
        if result.returncode != 0 and window_viewable(self, window):
            raise RuntimeError(f"{argv} failed: {result.stderr}")

    def activate(self, window, timeout=10.0):
        """Gives window the focus and waits until the window manager says it has it (nudged
        while it does not: see _wait_for_window_manager); typing before that fails. Without a
        window manager nobody gives the focus: the window must have taken it itself."""
        if self.wm is None:
            try:
                wait_until(lambda: self.input_focus() == window, "", timeout=timeout)
            except AssertionError:
                raise AssertionError(f"window {window} did not take the input focus itself "
                                     f"within {timeout} s; no window manager gives it (the "
                                     f"focus is {self.input_focus()}, 1 being PointerRoot)")
            return
        self.run(["xdotool", "windowactivate", "--sync", str(window)], check=False)
        deadline = time.time() + timeout
        # Both what the window manager announces and the X server's input focus: the first
        # can come before the second, and typing then finds no focused window.
        while (self.run(["xdotool", "getactivewindow"], check=False).strip() != str(window) or
               self.run(["xdotool", "getwindowfocus", "-f"], check=False).strip() != str(window)):
            if time.time() > deadline:
                raise AssertionError(f"window {window} did not get the focus")
            self.nudge_window_manager()
            self.run(["xdotool", "windowactivate", str(window)], check=False)
            time.sleep(0.05)

    def key_focused(self, *keys):
        self.run(["xdotool", "key", *keys])

    def type_text(self, window, text):
        self.activate(window)
        self.run(["xdotool", "type", "--delay", "30", text])

    def close_window(self, window):
        """Asks the window manager to close the window, as the close button does."""
        self.run(["wmctrl", "-i", "-c", hex(window)])

    def resize_window(self, window, width, height):
        self.run(["xdotool", "windowsize", str(window), str(width), str(height)])

    def screenshot(self, window):
        """Returns (width, height, rgb bytes) of the window's client area."""
        path = os.path.join(self.tmp, "shot.xwd")
        self.run(["xwd", "-silent", "-id", str(window), "-out", path])
        with open(path, "rb") as f:
            return parse_xwd(f.read())


# ---- pictures ------------------------------------------------------------------------------
def f32(value):
    """value rounded to single precision, as the program computes its mapping."""
    return struct.unpack("f", struct.pack("f", value))[0]


def page_in_full_screen(page, page_size, screen, square, smooth):
    """What the full-screen window must show of a page (rgb bytes): (expected rgb, mask or None).

    Worked out as the program draws it: the picture's place from the sizes in single
    precision, one textured quad over it, and each screen pixel taking the texel under its
    centre, the texture coordinates a hundredth inside the picture's edges. (Exactly the page
    pixel under the centre, except where a centre lies within a hundredth of a texel border:
    with a page of 350 rows on 1024 some rows do.) Smoothed, a pixel is certain only where the
    page around its texel is one colour, and in the bars: the mask says where."""
    page_width, page_height = page_size
    width, height = screen
    left, top, shown_width, shown_height = 0, 0, width, height
    window_aspect = f32(f32(width) / f32(height))
    frame_aspect = f32(f32(page_width) / f32(page_height))
    if square and window_aspect > frame_aspect:
        shown_width = int(f32(f32(height) * frame_aspect))
        left = width // 2 - shown_width // 2
    elif square and window_aspect < frame_aspect:
        shown_height = int(f32(f32(width) / frame_aspect))
        top = height // 2 - shown_height // 2
    scale_x = f32(f32(shown_width) / f32(page_width))
    scale_y = f32(f32(shown_height) / f32(page_height))
    quad_width = int(f32(f32(f32(page_width) * scale_x) + f32(0.99)))
    quad_height = int(f32(f32(f32(page_height) * scale_y) + f32(0.99)))

    def texel(centre, quad_size, size):
        """The texel under a pixel centre, counted from the quad's start."""
        position = 0.01 + centre / quad_size * (size - 0.02)
        return min(size - 1, max(0, math.floor(position)))

    columns = [texel(x + 0.5, quad_width, page_width) for x in range(shown_width)]
    rows = [texel(y + 0.5, quad_height, page_height) for y in range(shown_height)]

    def scaled(source, fill):
        side = fill * (3 * left)
        other_side = fill * (3 * (width - left - shown_width))
        bar = fill * (3 * width)
        lines = []
        for y in range(page_height):
            line = source[y * page_width * 3:(y + 1) * page_width * 3]
            lines.append(side + b"".join(line[3 * c:3 * c + 3] for c in columns) + other_side)
        return (bar * top + b"".join(lines[r] for r in rows) +
                bar * (height - top - shown_height))

    expected = scaled(page, b"\0")
    return expected, (scaled(one_coloured_surroundings(page, page_size), b"\xff")
                      if smooth else None)


def one_coloured_surroundings(page, page_size):
    """0xFF bytes for each page pixel whose eight neighbours (those within the page) have its
    colour, else 0: where smoothing cannot change the colour."""
    width, height = page_size
    pixels = [page[i:i + 3] for i in range(0, width * height * 3, 3)]
    across = [False] * (width * height)
    for y in range(height):
        row = y * width
        for x in range(width):
            colour = pixels[row + x]
            across[row + x] = ((x == 0 or pixels[row + x - 1] == colour) and
                               (x == width - 1 or pixels[row + x + 1] == colour))
    mask = bytearray(width * height * 3)
    for i, colour in enumerate(pixels):
        y = i // width
        if (across[i] and (y == 0 or (across[i - width] and pixels[i - width] == colour)) and
                (y == height - 1 or (across[i + width] and pixels[i + width] == colour))):
            mask[3 * i:3 * i + 3] = b"\xff\xff\xff"
    return bytes(mask)


def wait_exit(proc, timeout):
    """Waits for proc; returns (exit code, seconds waited). Kills it after timeout.

    Popen.wait with a timeout polls in steps of up to 50 ms, too coarse for the 100 ms
    goals; a thread blocked in waitpid sees the end at once."""
    start = time.time()
    waiter = threading.Thread(target=proc.wait, daemon=True)
    waiter.start()
    waiter.join(timeout)
    if waiter.is_alive():
        proc.send_signal(signal.SIGKILL)
        waiter.join()
        raise AssertionError(f"process did not end within {timeout} s")
    return proc.returncode, time.time() - start


class Running:
    """A program started in a session for the length of a with-block; killed if still
    running at the end, so no test leaves a process behind."""

    def __init__(self, session, argv, **kwargs):
        self.session = session
        self.proc = session.start(argv, **kwargs)

    def __enter__(self):
        return self.proc

    def __exit__(self, *exc):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


class OutputLines:
    """A program's standard output (or error), read line by line as it comes by a thread of
    its own, so a test can wait for a line without blocking on the pipe."""

    def __init__(self, proc, stream="stdout"):
        self.lines = []
        self.changed = threading.Condition()
        self.ended = threading.Event()  # the end of the stream: every writer has gone
        threading.Thread(target=self._read, args=(getattr(proc, stream),), daemon=True).start()

    def _read(self, stream):
        for raw in stream:
            with self.changed:
                self.lines.append(raw.decode(errors="replace").rstrip("\n"))
                self.changed.notify_all()
        self.ended.set()

    def wait_for(self, line, start=0, timeout=10.0):
        """Waits until line appears at or after index start; returns its index."""
        deadline = time.time() + timeout
        with self.changed:
            while True:
                if line in self.lines[start:]:
                    return self.lines.index(line, start)
                remaining = deadline - time.time()
                if remaining <= 0:
                    raise AssertionError(f"{line!r} not printed within {timeout} s; after "
                                         f"{start}: {self.lines[start:]}")
                self.changed.wait(remaining)


def close_and_wait(session, proc, window, timeout=5.0):
    """Closes window through the window manager; returns (exit code, seconds from the close
    request to the end of the process). A close the program lost fails after timeout seconds;
    how fast a close is, bench/drivers/close_latency.py measures."""
    start = time.time()
    session.close_window(window)
    code, _ = wait_exit(proc, timeout)
    return code, time.time() - start


def wait_until_no_window(session, name, timeout=5.0):
    """Waits until no window is named name, so the next start is not confused with it; fails
    when one is still there after timeout seconds."""
    wait_until(lambda: not session.find_windows(name), f"no window named {name!r} left",
               timeout=timeout)


def title_prompt(session, size=(640, 480), timeout=20.0):
    """The demonstration's window once its title prompt stands: the window at size (None
    where a tiling window manager decides it) and ink in text row 7 ("? " and the line
    editor's cursor) at the window's top-left corner."""
    window = session.wait_for_window("Untitled")
    if size is not None:
        session.wait_for_size(window, size, timeout=10)

    def prompt_row_inked():
        width, height, rgb = session.screenshot(window)
        return height >= 7 * 16 and any(rgb[6 * 16 * width * 3:7 * 16 * width * 3])

    wait_until(prompt_row_inked, "the title prompt", timeout=timeout)
    return window


def titled_windows(session, name):
    """Ids of the viewable windows titled exactly name."""
    out = session.run(["xwininfo", "-root", "-tree"], check=False)
    found = []
    for line in out.splitlines():
        parts = line.strip().split(" ", 1)
        if len(parts) == 2 and parts[0].startswith("0x") and parts[1].startswith(f'"{name}":'):
            window = int(parts[0], 16)
            if window_viewable(session, window):
                found.append(window)
    return found


def window_viewable(session, window):
    out = session.run(["xwininfo", "-id", str(window)], check=False)
    return "Map State: IsViewable" in out


def wait_for_titled_window(session, name, timeout=15.0):
    return session.wait_for(lambda: titled_windows(session, name), f"window titled {name!r}",
                            timeout)


def window_frame(session, window):
    """The top-level window that holds window: the window manager's frame around it, or the
    window itself when it is unmanaged; None once the window is gone."""
    while True:
        out = session.run(["xwininfo", "-children", "-id", str(window)], check=False)
        parent = root = None
        for line in out.splitlines():
            line = line.strip()
            if line.startswith("Root window id:"):
                root = int(line.split()[3], 16)
            elif line.startswith("Parent window id:"):
                parent = int(line.split()[3], 16)
        if parent is None:
            return None
        if parent == root:
            return window
        window = parent


def wait_until_gone(session, window, timeout=5.0, frame=None):
    """True once window is no longer viewable (or no longer exists) within timeout.

    X reuses window ids: a box that is closed and shown again by a new connection can get
    the id of the old one at once. Pass the frame the window had (window_frame) so that the
    same id in a new frame counts as gone."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        if not window_viewable(session, window):
            return True
        if frame is not None and window_frame(session, window) != frame:
            return True
        time.sleep(0.05)
    return False


def text_cell(rgb, column, row, width=640):
    """The 8 x 16 pixels of a text cell (1-based) of a screenshot width pixels wide."""
    out = []
    for y in range((row - 1) * 16, row * 16):
        start = (y * width + (column - 1) * 8) * 3
        out.append(rgb[start:start + 24])
    return b"".join(out)


WHITE = b"\xff\xff\xff"


def wait_for_abc_echoed(session, window):
    """Waits until the program's title prompt (row 7: "? " and the line) shows "abc" typed:
    ink where the "a" stands, and after the "c" the waiting line editor's cursor, an inverted
    (all white) 8 x 16 block."""

    def echoed():
        rgb = session.screenshot(window)[2]
        typed, cursor = text_cell(rgb, 3, 7), text_cell(rgb, 6, 7)
        return cursor == WHITE * 128 and WHITE in typed and typed != WHITE * 128

    wait_until(echoed, "'abc' echoed with the cursor block after it")


def num_lock_on(session):
    """Whether the server's Num Lock is on."""
    return "Num Lock:    on" in session.run(["xset", "q"])


def set_num_lock(session, on):
    """Turns the server's Num Lock on or off, as a key press does, and waits until it is."""
    if num_lock_on(session) != on:
        session.run(["xdotool", "key", "Num_Lock"])
    wait_until(lambda: num_lock_on(session) == on, "Num Lock to change", timeout=5)


def settled(session, window):
    """The window's picture (rgb bytes) once two screenshots in a row agree."""
    previous = [None]

    def same_twice():
        rgb = session.screenshot(window)[2]
        agreed = rgb == previous[0]
        previous[0] = rgb
        return rgb if agreed else None

    return wait_until(same_twice, "the picture to settle", step=0.05)


def wait_for_picture(session, window, expected, what, mask=None, timeout=5.0):
    """Waits until the window shows expected (where mask says, if given); fails saying how many
    pixels of the last screenshot were unlike the page's."""
    last = [None]

    def shown():
        last[0] = session.screenshot(window)
        return count_differences(last[0][2], expected, mask) == 0

    try:
        wait_until(shown, "", timeout=timeout, step=0.05)
    except AssertionError:
        width, height, rgb = last[0]
        raise AssertionError(f"{what}: the {width} x {height} screenshot has "
                             f"{count_differences(rgb, expected, mask)} pixels unlike the "
                             "page's") from None

