"""What every test script of the window and browser layers shares: named checks that go on
after a failure, waiting for a state it can observe, the window tests' command line, and the
exit code that ctest shows as skipped."""

import argparse
import sys
import time

# The exit code of a test that cannot run on this machine; ctest shows it as skipped
# (SKIP_RETURN_CODE in the tests' CMake files).
SKIP = 77

# The window managers a session can run. "openbox" binds no keys, so Alt+F4 and Alt+Tab reach
# the program; "openbox-default" is openbox with its stock bindings (Alt+Tab switches windows,
# Alt+F4 closes), as a user has it; "icewm" is a second window manager of another make; "i3"
# tiles: it gives each window the size of its tile, not the size the window asks for;
# "mutter" is GNOME's compositor, headless, with the program on its Xwayland display instead
# of Xvfb; "none" is a bare X server, where no one gives a window its place or the focus.
WINDOW_MANAGERS = ("openbox", "openbox-default", "icewm", "i3", "mutter", "none")


def parse_args():
    """The window tests' command line: the desktop build and the window manager to run."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--window-manager", default="openbox", choices=WINDOW_MANAGERS)
    return parser.parse_args()


def skip(reason):
    """Ends a test that cannot run here, saying why, with the code ctest reports as skipped."""
    print(f"SKIP: {reason}", flush=True)
    sys.exit(SKIP)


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


class Checks:
    """A test script's named checks, run one after the other: a failed check prints why and
    the next one still runs. finish() prints the tally and ends the script, with code 1 when
    any check failed."""

    def __init__(self):
        self.results = []

    def __call__(self, name, function, *arguments):
        try:
            function(*arguments)
            self.results.append((name, None))
            print(f"PASS {name}", flush=True)
        except Exception as error:  # a failed check names itself and goes on with the next
            self.results.append((name, error))
            print(f"FAIL {name}: {error}", flush=True)

    def failed(self):
        return sum(1 for _, error in self.results if error)

    def finish(self):
        failed = self.failed()
        print(f"{len(self.results) - failed} passed, {failed} failed")
        sys.exit(1 if failed else 0)

