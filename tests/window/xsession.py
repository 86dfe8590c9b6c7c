"""A private virtual display for the window tests: Xvfb, a window manager, and the small
tools the tests need to look at windows, type keys, take screenshots and close windows.

Every test starts its own XSession, so tests need no display of the machine and can run alone.
Screenshots are read straight from xwd's format, so no image library is needed."""

import argparse
import os
import shutil
import signal
import struct
import subprocess
import tempfile
import threading
import time
import zlib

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


def parse_args():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--window-manager", default="openbox", choices=WINDOW_MANAGERS)
    return parser.parse_args()


# The window managers a session can run. "openbox" binds no keys, so Alt+F4 and Alt+Tab reach
# the program; "openbox-default" is openbox with its stock bindings (Alt+Tab switches windows,
# Alt+F4 closes), as a user has it; "icewm" is a second window manager of another make.
WINDOW_MANAGERS = ("openbox", "openbox-default", "icewm")

# The title of the throwaway window that shows the window manager at work (x11-apps' xlogo).
READY_TITLE = "xsession-ready"


class XSession:
    def __init__(self, width=1280, height=1024, window_manager=True):
        """window_manager: True (the same as "openbox"), False for none, or a name of
        WINDOW_MANAGERS."""
        self.tmp = tempfile.mkdtemp(prefix="xsession-")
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
        self.wm = None
        if window_manager is True:
            window_manager = "openbox"
        if window_manager:
            self.wm = subprocess.Popen(self._window_manager_command(window_manager),
                                       env=self.wm_env, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
            self._wait_for_window_manager()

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
        for proc in (self.wm, self.xvfb):
            if proc and proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(5)
                except subprocess.TimeoutExpired:
                    proc.kill()
        shutil.rmtree(self.tmp, ignore_errors=True)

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

    def start(self, argv, **kwargs):
        return subprocess.Popen(argv, env=self.env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, **kwargs)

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
        out = self.run(["xwininfo", "-id", str(window)])
        values = {}
        for line in out.splitlines():
            line = line.strip()
            if ":" in line:
                key, _, value = line.partition(":")
                values[key.strip()] = value.strip()
        return int(values["Width"]), int(values["Height"])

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
        while it does not: see _wait_for_window_manager); typing before that fails."""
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


def parse_xwd(data):
    header = struct.unpack(">25I", data[:100])
    header_size, _version, _format, depth, width, height = header[:6]
    byte_order, bitmap_pad, bits_per_pixel, bytes_per_line = (header[7], header[10],
                                                              header[11], header[12])
    ncolors = header[19]
    red_mask, green_mask, blue_mask = header[14], header[15], header[16]
    # 32 bits a pixel as a rule; 24 when xwd combined a window with others of other visuals
    # lying over it (an open dialog box).
    if bits_per_pixel not in (24, 32) or depth != 24:
        raise RuntimeError(f"unexpected xwd depth {depth}/{bits_per_pixel}")
    offset = header_size + ncolors * 12
    if (byte_order == 0 and (red_mask, green_mask, blue_mask) == (0xFF0000, 0xFF00, 0xFF)
            and bytes_per_line == width * 4):
        # The usual layout (B, G, R, unused per pixel): slicing is done in C, fast enough to
        # poll the screen often without taking the processor from the program under test.
        pixels = data[offset:offset + height * bytes_per_line]
        rgb = bytearray(width * height * 3)
        rgb[0::3] = pixels[2::4]
        rgb[1::3] = pixels[1::4]
        rgb[2::3] = pixels[0::4]
        return width, height, bytes(rgb)
    if (bits_per_pixel == 24 and byte_order == 0 and bytes_per_line == width * 3 and
            (red_mask, green_mask, blue_mask) == (0xFF0000, 0xFF00, 0xFF)):
        pixels = data[offset:offset + height * bytes_per_line]
        rgb = bytearray(width * height * 3)
        rgb[0::3] = pixels[2::3]
        rgb[1::3] = pixels[1::3]
        rgb[2::3] = pixels[0::3]
        return width, height, bytes(rgb)
    rgb = bytearray(width * height * 3)
    shifts = [(mask, (mask & -mask).bit_length() - 1) for mask in (red_mask, green_mask,
                                                                    blue_mask)]
    out = 0
    size = bits_per_pixel // 8
    for y in range(height):
        row = offset + y * bytes_per_line
        for x in range(width):
            word = int.from_bytes(data[row + x * size:row + (x + 1) * size],
                                  "little" if byte_order == 0 else "big")
            for mask, shift in shifts:
                rgb[out] = (word & mask) >> shift
                out += 1
    del bitmap_pad
    return width, height, bytes(rgb)


def write_png(path, width, height, rgb):
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    raw = b"".join(b"\x00" + rgb[y * width * 3:(y + 1) * width * 3] for y in range(height))
    png = (b"\x89PNG\r\n\x1a\n" +
           chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(png)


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

    def __init__(self, session, argv):
        self.session = session
        self.proc = session.start(argv)

    def __enter__(self):
        return self.proc

    def __exit__(self, *exc):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


def close_and_wait(session, proc, window, timeout=5.0):
    """Closes window through the window manager; returns (exit code, seconds from the close
    request to the end of the process). A close the program lost fails after timeout seconds;
    how fast a close is, bench/close_latency.py measures."""
    start = time.time()
    session.close_window(window)
    code, _ = wait_exit(proc, timeout)
    return code, time.time() - start


def wait_until_no_window(session, name, timeout=5.0):
    """Waits until no window is named name, so the next start is not confused with it."""
    deadline = time.time() + timeout
    while session.find_windows(name) and time.time() < deadline:
        time.sleep(0.02)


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


def wait_until(condition, what, timeout=10.0, step=0.02):
    """Polls condition() until it gives something true, and returns that; fails naming what
    was awaited after timeout seconds."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(step)
    raise AssertionError(f"{what} within {timeout} s")


def settled(session, window):
    """The window's picture (rgb bytes) once two screenshots in a row agree."""
    previous = [None]

    def same_twice():
        rgb = session.screenshot(window)[2]
        agreed = rgb == previous[0]
        previous[0] = rgb
        return rgb if agreed else None

    return wait_until(same_twice, "the picture to settle", step=0.05)
