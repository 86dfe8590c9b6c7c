"""The program on a desktop as a user has it: a window manager with its own key bindings
(--window-manager openbox-default or icewm), focus moving to other windows and back, keys held
across it, the full-screen cycle, and closing while an error box is open. Start-up, resizing,
closing and keys under each window manager are the business of test_window_probe and
test_keys, which take the same option.

Run: PYTHONPATH=tests python3 tests/window/test_desktop.py --build-dir <build folder>
    --window-manager icewm"""

import os

from harness.checks import Checks, parse_args, wait_until
from harness.xsession import (Running, XSession, close_and_wait, title_prompt, wait_exit,
                              wait_for_titled_window, window_viewable)

args = parse_args()
# Focus changes need a window manager that binds Alt+Tab: the bare openbox of the other
# window tests binds no keys, so its stock configuration stands in for it.
if args.window_manager == "openbox":
    args.window_manager = "openbox-default"
PROGRAM = os.path.join(args.build_dir, "trajectory")
PROBE = os.path.join(args.build_dir, "tests", "window", "window_probe")
SCREEN = (1280, 1024)
check = Checks()


def session():
    return XSession(SCREEN[0], SCREEN[1], window_manager=args.window_manager)


def active_window(x):
    out = x.run(["xdotool", "getactivewindow"], check=False).strip()
    return int(out) if out.isdigit() else 0


def activate(x, window):
    x.run(["xdotool", "windowactivate", "--sync", str(window)], check=False)
    wait_until(lambda: active_window(x) == window, f"window {window} active", timeout=20)


# The window each window manager shows while Alt is held after Alt+Tab: the switch is made
# when Alt is let go, and only a release that comes after the popup is seen as that.
SWITCHERS = {"openbox-default": "OPENBOX_FOCUS_CYCLE_POPUP", "icewm": '"IceSwitch"'}


def switcher_shown(x):
    out = x.run(["xwininfo", "-root", "-tree"], check=False)
    windows = [line.split()[0] for line in out.splitlines()
               if SWITCHERS[args.window_manager] in line]
    return any(window_viewable(x, int(w, 16)) for w in windows)


def alt_tab(x, target):
    """Alt+Tab as a user types it: Alt held, Tab, the window manager's switcher shows, Alt let
    go; the window manager takes the Tab and the release of Alt, the program sees only the
    press."""
    # Under load openbox was seen to let a Tab typed through the test extension pass now and
    # then (the program then gets Alt+Tab itself, which it ignores): the switch is tried again
    # until the switcher shows that the window manager took it.
    for attempt in range(3):
        x.run(["xdotool", "keydown", "alt"])
        x.run(["xdotool", "key", "Tab"])
        try:
            wait_until(lambda: switcher_shown(x) or nudged(x), "the window switcher to show",
                       timeout=3)
            break
        except AssertionError:
            x.run(["xdotool", "keyup", "alt"])
            if attempt == 2:
                raise
            print(f"  Alt+Tab not taken by the window manager, again ({attempt + 1})",
                  flush=True)
    x.run(["xdotool", "keyup", "alt"])
    wait_until(lambda: active_window(x) == target or nudged(x), f"Alt+Tab to {target}",
               timeout=20)


def nudged(x):
    """Wakes the window manager, which may sit on a key it has read but not yet handled (see
    XSession.nudge_window_manager); always false, so a wait goes on."""
    x.nudge_window_manager()
    return False


def other_window(x):
    """A second window that takes the focus, to switch to and back from."""
    proc = x.start(["xcalc"])
    return proc, x.wait_for_window("Calculator")


def text_row(rgb, row, width=640):
    """The pixels of a 16-pixel text row (1-based) of a screenshot."""
    return rgb[(row - 1) * 16 * width * 3:row * 16 * width * 3]



def flights_started(x, window):
    """After Enter the screen is cleared: the first title line goes, and it stays a window."""
    wait_until(lambda: not any(text_row(x.screenshot(window)[2], 1)),
               "the flights to start (the title cleared)", timeout=30, step=0.05)
    assert x.window_size(window) == (640, 480), x.window_size(window)


def type_line(x, window):
    x.run(["xdotool", "type", "--window", str(window), "--delay", "20", "abc"])
    x.run(["xdotool", "key", "--window", str(window), "Return"])


# ---- focus changes --------------------------------------------------------------------------
def alt_tab_away_and_back_then_start():
    with session() as x, Running(x, [PROGRAM]) as proc:
        window = title_prompt(x)
        calc_proc, calc = other_window(x)
        try:
            activate(x, window)
            # The window manager takes the Tab and, with it, the release of Alt.
            alt_tab(x, calc)
            alt_tab(x, window)
            type_line(x, window)
            flights_started(x, window)
            assert close_and_wait(x, proc, window)[0] == 0
        finally:
            calc_proc.kill()


def ctrl_held_across_a_focus_change():
    with session() as x, Running(x, [PROGRAM]) as proc:
        window = title_prompt(x)
        calc_proc, calc = other_window(x)
        try:
            activate(x, window)
            x.run(["xdotool", "keydown", "ctrl"])
            activate(x, calc)
            x.run(["xdotool", "keyup", "ctrl"])  # let go in the other window
            activate(x, window)
            type_line(x, window)
            flights_started(x, window)
            assert close_and_wait(x, proc, window)[0] == 0
        finally:
            calc_proc.kill()


def launched_with_ctrl_held():
    with session() as x:
        x.run(["xdotool", "keydown", "ctrl"])
        with Running(x, [PROGRAM]) as proc:
            window = title_prompt(x)
            calc_proc, calc = other_window(x)
            try:
                activate(x, calc)
                x.run(["xdotool", "keyup", "ctrl"])  # never released in the program's window
                activate(x, window)
                type_line(x, window)
                flights_started(x, window)
                assert close_and_wait(x, proc, window)[0] == 0
            finally:
                calc_proc.kill()


def key_storm_with_focus_changes():
    """Random key combinations, some typed with a modifier held across a switch to another
    window and back; afterwards nothing may be stuck: the title line still takes "abc" and
    Enter. Left out are the keys that end, hold or resize the program (Alt+F4, Ctrl+Break,
    Pause, Return, Alt+Return) and those the window managers keep (Alt+Space, Alt+Escape,
    Alt+Tab typed in one go, Alt with an F key)."""
    import random
    rng = random.Random(1234)
    keys = ["a", "z", "1", "2", "3", "8", "Tab", "BackSpace", "space", "Up", "Left", "Home",
            "F1", "F11", "F12", "KP_End", "KP_Divide", "slash", "grave", "Escape", "Delete"]
    modifiers = ["", "ctrl+", "shift+", "alt+", "ctrl+shift+"]

    def allowed(combo):
        return not (combo.startswith("alt+") and combo.split("+")[-1] in
                    ("space", "Escape", "Tab", "F1", "F11", "F12"))

    with session() as x, Running(x, [PROGRAM]) as proc:
        window = title_prompt(x)
        calc_proc, calc = other_window(x)
        try:
            activate(x, window)
            for _ in range(6):
                combos = [m + rng.choice(keys) for m in rng.choices(modifiers, k=12)]
                x.run(["xdotool", "key", "--delay", "1", *[c for c in combos if allowed(c)]])
                alt_tab(x, calc)
                alt_tab(x, window)
                # A modifier let go in the other window (Ctrl+Alt+Tab is no switch, so the
                # window manager is asked directly).
                held = rng.choice(["ctrl", "shift", "alt"])
                x.run(["xdotool", "keydown", held])
                activate(x, calc)
                x.run(["xdotool", "keyup", held])
                activate(x, window)
            type_line(x, window)
            flights_started(x, window)
            assert close_and_wait(x, proc, window)[0] == 0
        finally:
            calc_proc.kill()


# ---- the window itself ----------------------------------------------------------------------
def full_screen_cycle_and_back():
    with session() as x, Running(x, [PROBE, "mode12"]) as proc:
        window = x.wait_for_window("Untitled")
        x.wait_for_size(window, (640, 480), timeout=5)
        activate(x, window)
        # Stretched, stretched and smoothed, square, square and smoothed: all full screen.
        for step in range(4):
            x.run(["xdotool", "key", "--window", str(window), "alt+Return"])
            x.wait_for_size(window, SCREEN, timeout=5)
        x.run(["xdotool", "key", "--window", str(window), "alt+Return"])
        x.wait_for_size(window, (640, 480), timeout=5)
        assert close_and_wait(x, proc, window)[0] == 0


# ---- closing while an error box is open -----------------------------------------------------
def close_during_the_error_box():
    with session() as x, Running(x, [PROBE, "error"]) as proc:
        window = x.wait_for_window("Untitled")
        box = wait_for_titled_window(x, "Unhandled Error #5")
        x.close_window(window)
        # The probe paints the page red once the close has arrived; only a window that goes on
        # redrawing shows it.
        red = bytes((0xAA, 0, 0))
        wait_until(lambda: x.screenshot(window)[2][:3] == red,
                   "the page painted after the close to appear", timeout=5, step=0.05)
        assert proc.poll() is None, "the program ended with its question unanswered"
        x.key(box, "Return")
        code, _ = wait_exit(proc, 10)
        assert code == 0, f"exit code {code}"


def error_box_above_the_full_screen_window():
    with session() as x, Running(x, [PROBE, "fullscreen-error"]) as proc:
        window = x.wait_for_window("Untitled")
        box = wait_for_titled_window(x, "Unhandled Error #5")

        def stacked_above():
            out = x.run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"], check=False)
            order = [int(w, 16) for w in out.split("#")[-1].replace(",", " ").split()
                     if w.startswith("0x")]
            return window in order and box in order and order.index(box) > order.index(window)

        x.wait_for_size(window, SCREEN, timeout=5)
        wait_until(stacked_above, "the box stacked above the full-screen window", timeout=5)
        x.key(box, "Return")
        assert x.window_size(window) == SCREEN
        code = close_and_wait(x, proc, window)[0]
        assert code == 0, f"exit code {code}"


check("Alt+Tab away and back at the title prompt", alt_tab_away_and_back_then_start)
check("Ctrl held across a focus change", ctrl_held_across_a_focus_change)
check("launched with Ctrl held", launched_with_ctrl_held)
check("a key storm with focus changes leaves nothing stuck", key_storm_with_focus_changes)
check("full-screen cycle and back", full_screen_cycle_and_back)
check("close while the error box is open", close_during_the_error_box)
check("error box above the full-screen window", error_box_above_the_full_screen_window)

check.finish()
