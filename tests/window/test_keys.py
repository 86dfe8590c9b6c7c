"""Real key combinations, typed through the X test extension into the real window, read back
from the key buffer by the probe: each must store the (character, scan code) pair of its row
of the key table, with Ctrl applied once, and keys must arrive in the order they were typed.

Run: PYTHONPATH=tests python3 tests/window/test_keys.py --build-dir <build folder>
    [--window-manager icewm]"""

import os
import sys
import time

from harness.checks import parse_args
from harness.xsession import OutputLines, Running, XSession, close_and_wait, set_num_lock

args = parse_args()
PROBE = os.path.join(args.build_dir, "tests", "window", "window_probe")

# After every case a key of its own: what arrives before it is the case's whole answer, so a
# combination that must store nothing is seen to store nothing.
MARKER, MARKER_PAIR = "z", "7a 2c"

# (name, xdotool keys, Num Lock on, the stored pairs "character scan" in hex)
CASES = [
    ("Ctrl+Return", ["ctrl+Return"], False, ["0a 1c"]),
    ("Ctrl+BackSpace", ["ctrl+BackSpace"], False, ["7f 0e"]),
    ("Ctrl+Tab", ["ctrl+Tab"], False, ["00 94"]),
    ("Ctrl+2", ["ctrl+2"], False, ["00 03"]),
    ("Ctrl+Space", ["ctrl+space"], False, ["20 39"]),
    ("Ctrl+3", ["ctrl+3"], False, []),
    ("Ctrl+8", ["ctrl+8"], False, []),
    ("Ctrl+/", ["ctrl+slash"], False, []),
    ("Ctrl+A", ["ctrl+a"], False, ["01 1e"]),
    ("Ctrl+Shift+A", ["ctrl+shift+a"], False, ["01 1e"]),
    ("Alt+A", ["alt+a"], False, ["00 1e"]),
    ("Alt+1", ["alt+1"], False, ["00 78"]),
    ("Shift+A", ["shift+a"], False, ["41 1e"]),
    ("Shift+Tab", ["shift+Tab"], False, ["00 0f"]),
    ("Return", ["Return"], False, ["0d 1c"]),
    ("F1", ["F1"], False, ["00 3b"]),
    ("F11", ["F11"], False, ["00 85"]),
    ("Shift+F11", ["shift+F11"], False, ["00 85"]),
    ("Ctrl+F11", ["ctrl+F11"], False, ["00 89"]),
    ("Alt+F11", ["alt+F11"], False, ["00 8b"]),
    ("F12", ["F12"], False, ["00 86"]),
    ("Shift+F12", ["shift+F12"], False, ["00 86"]),
    ("Ctrl+F12", ["ctrl+F12"], False, ["00 8a"]),
    ("Alt+F12", ["alt+F12"], False, ["00 8c"]),
    ("Up", ["Up"], False, ["00 48"]),
    ("Ctrl+Up", ["ctrl+Up"], False, ["00 8d"]),
    ("Alt+Left", ["alt+Left"], False, ["00 9b"]),
    # The keypad: the same physical key gives a digit with Num Lock and a movement without.
    ("keypad 1, Num Lock off", ["KP_End"], False, ["00 4f"]),
    ("keypad 1, Num Lock on", ["KP_End"], True, ["31 4f"]),
    ("keypad point, Num Lock off", ["KP_Delete"], False, ["00 53"]),
    ("keypad point, Num Lock on", ["KP_Delete"], True, ["2e 53"]),
    ("Ctrl+keypad 7, Num Lock on", ["ctrl+KP_Home"], True, ["00 77"]),
    ("keypad Enter", ["KP_Enter"], False, ["0d 1c"]),
    ("Ctrl+keypad Enter", ["ctrl+KP_Enter"], False, ["0a 1c"]),
    ("keypad /", ["KP_Divide"], True, ["2f 35"]),
    # Pause holds the program; the next key lets it go on and is not stored.
    ("Pause, then a key", ["Pause", "x"], False, []),
    ("a, Shift+Tab, b typed quickly", ["a", "shift+Tab", "b"], False,
     ["61 1e", "00 0f", "62 30"]),
]

# Combinations a window manager keeps for itself, so they never reach a program under it.
TAKEN_BY = {
    "openbox": set(),
    "openbox-default": set(),
    # icewm's defaults: Alt+F11 makes a window full screen, Alt+F12 rolls it up.
    "icewm": {"Alt+F11", "Alt+F12"},
}




def main():
    taken = TAKEN_BY[args.window_manager]
    failures, skipped = [], 0
    with XSession(window_manager=args.window_manager) as x, \
            Running(x, [PROBE, "keys"]) as proc:
        output = OutputLines(proc)
        output.wait_for("ready", 0)
        window = x.wait_for_window("Untitled")
        x.run(["xdotool", "windowactivate", "--sync", str(window)], check=False)
        deadline = time.time() + 10
        while x.run(["xdotool", "getactivewindow"], check=False).strip() != str(window):
            assert time.time() < deadline, "the probe's window never got the focus"
            time.sleep(0.02)
        # Through the X test extension, as a keyboard would type them, to the focused window.
        seen = len(output.lines)
        for name, keys, num_lock, wanted in CASES:
            if name in taken:
                print(f"SKIP {name}: the window manager keeps it", flush=True)
                skipped += 1
                continue
            set_num_lock(x, num_lock)
            x.run(["xdotool", "key", "--delay", "1", *keys, MARKER])
            end = output.wait_for(f"key {MARKER_PAIR}", seen)
            got = [line[4:] for line in output.lines[seen:end] if line.startswith("key ")]
            seen = end + 1
            status = "PASS" if got == wanted else "FAIL"
            print(f"{status} {name}: {got}" + ("" if got == wanted else f", wanted {wanted}"),
                  flush=True)
            if got != wanted:
                failures.append(name)
        set_num_lock(x, False)
        code, _ = close_and_wait(x, proc, window)
        if code != 0:
            failures.append(f"exit code {code} after the close")
    print(f"{len(CASES) - skipped - len(failures)} passed, {len(failures)} failed, "
          f"{skipped} kept by the window manager")
    return 1 if failures else 0


sys.exit(main())
