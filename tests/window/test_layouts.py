"""Keyboards of other countries, typed through the X test extension into the real window with
the server's layout switched by setxkbmap, read back from the key buffer by the probe: the
layout's characters as their code page 437 bytes, AltGr as the third level typed with no delay,
dead keys, Ctrl and Alt by the physical key, the keypad; then, in the real program at its
title prompt, "Grüße" echoed as the font's glyphs.

Run: PYTHONPATH=tests python3 tests/window/test_layouts.py --build-dir <build folder>
    [--window-manager icewm]"""

import os
import subprocess
import sys

from harness.checks import parse_args, wait_until
from harness.xsession import OutputLines, Running, XSession, close_and_wait, set_num_lock, settled

args = parse_args()
PROBE = os.path.join(args.build_dir, "tests", "window", "window_probe")
PROGRAM = os.path.join(args.build_dir, "trajectory")
GLYPH_ROWS = os.path.join(args.build_dir, "tests", "window", "glyph_rows")

# After every case a key of its own, on the same physical key in every layout here: what
# arrives before it is the case's whole answer.
MARKER, MARKER_PAIR = "x", "78 2d"

# (layout as setxkbmap arguments, name, xdotool keys, Num Lock on, stored pairs in hex)
CASES = [
    (["de"], "umlauts and sharp s", ["adiaeresis", "odiaeresis", "udiaeresis", "ssharp"], False,
     ["84 00", "94 00", "81 00", "e1 00"]),
    (["de"], "capital umlauts", ["Adiaeresis", "Odiaeresis", "Udiaeresis"], False,
     ["8e 00", "99 00", "9a 00"]),
    (["de"], "section and degree signs", ["section", "degree"], False, ["15 00", "f8 00"]),
    (["de"], "AltGr typed with no delay",
     ["ISO_Level3_Shift+q", "ISO_Level3_Shift+8", "ISO_Level3_Shift+ssharp"], False,
     ["40 03", "5b 1a", "5c 2b"]),
    (["de"], "euro sign: no glyph, nothing stored", ["ISO_Level3_Shift+e"], False, []),
    (["de"], "dead circumflex and space", ["dead_circumflex", "space"], False, ["5e 07"]),
    (["de"], "dead acute and a vowel", ["dead_acute", "e"], False, ["82 00"]),
    (["de"], "dead acute and a consonant", ["dead_acute", "t"], False, ["74 14"]),
    (["de"], "Alt and Ctrl on the moved Z and Y", ["alt+z", "ctrl+z", "alt+y", "ctrl+y"], False,
     ["00 15", "19 15", "00 2c", "1a 2c"]),
    (["de"], "plain Z and Y follow the layout", ["z", "y"], False, ["7a 2c", "79 15"]),
    (["de"], "keypad 1, Num Lock off", ["KP_End"], False, ["00 4f"]),
    (["de"], "keypad 1, Num Lock on", ["KP_End"], True, ["31 4f"]),
    (["fr"], "A, Q, Z and W follow the layout", ["a", "q", "z", "w"], False,
     ["61 1e", "71 10", "7a 2c", "77 11"]),
    (["fr"], "Ctrl and Alt on the moved A, Q, Z and W", ["ctrl+a", "alt+q", "alt+z", "ctrl+w"],
     False, ["11 10", "00 1e", "00 11", "1a 2c"]),
    (["fr"], "e acute on its own key", ["eacute"], False, ["82 00"]),
    (["fr"], "dead circumflex and e", ["dead_circumflex", "e"], False, ["88 00"]),
    (["us", "-variant", "intl"], "the dead ' \" ` ~ ^",
     ["dead_acute", "e", "dead_diaeresis", "u", "dead_grave", "a", "dead_tilde", "n",
      "dead_circumflex", "o"], False, ["82 00", "81 00", "85 00", "a4 00", "93 00"]),
    (["us", "-variant", "intl"], "dead acute and space", ["dead_acute", "space"], False,
     ["27 28"]),
    (["us"], "the US layout again", ["a", "shift+a", "ctrl+a", "alt+a"], False,
     ["61 1e", "41 1e", "01 1e", "00 1e"]),
]


def set_layout(x, layout):
    x.run(["setxkbmap", *layout])


def typed_pairs():
    failures = []
    with XSession(window_manager=args.window_manager) as x, \
            Running(x, [PROBE, "keys"]) as proc:
        output = OutputLines(proc)
        output.wait_for("ready", 0)
        window = x.wait_for_window("Untitled")
        x.activate(window)
        seen = len(output.lines)
        for layout, name, keys, num_lock, wanted in CASES:
            set_layout(x, layout)
            set_num_lock(x, num_lock)
            x.run(["xdotool", "key", "--delay", "0", *keys, MARKER])
            end = output.wait_for(f"key {MARKER_PAIR}", seen)
            got = [line[4:] for line in output.lines[seen:end] if line.startswith("key ")]
            seen = end + 1
            ok = got == wanted
            label = f"{' '.join(layout)}: {name}"
            print(f"{'PASS' if ok else 'FAIL'} {label}: {got}" +
                  ("" if ok else f", wanted {wanted}"), flush=True)
            if not ok:
                failures.append(label)
        set_num_lock(x, False)
        set_layout(x, ["us"])
        code, _ = close_and_wait(x, proc, window)
        if code != 0:
            failures.append(f"exit code {code} after the close")
    return failures


def glyph(byte):
    """The 8 x 16 glyph of a code page 437 byte from the program's own font: 16 rows of 8
    booleans, ink true."""
    out = subprocess.run([GLYPH_ROWS, str(byte)], capture_output=True, text=True, check=True)
    return [[c == "#" for c in row] for row in out.stdout.split()]


def greeting_on_the_screen():
    """ "Grüße" typed at the title prompt with the German layout: the five cells after the
    prompt's "? " show exactly the font's glyphs of G, r, ü (81), ß (E1) and e."""
    with XSession(window_manager=args.window_manager) as x, Running(x, [PROGRAM]) as proc:
        window = x.wait_for_window("Untitled")
        x.wait_for_size(window, (640, 480), timeout=10)
        # The prompt line (row 6) is where the echo goes: wait for its "? ".
        wait_until(lambda: any(x.screenshot(window)[2][6 * 16 * 640 * 3:7 * 16 * 640 * 3]),
                   "the title prompt")
        set_layout(x, ["de"])
        try:
            x.activate(window)
            x.run(["xdotool", "key", "--delay", "0", "shift+g", "r", "udiaeresis", "ssharp",
                   "e"])
            expected = [glyph(byte) for byte in (ord("G"), ord("r"), 0x81, 0xE1, ord("e"))]
            width = 640

            def cells_match():
                rgb = settled(x, window)
                for cell, rows in enumerate(expected):
                    for y, row in enumerate(rows):
                        for dx, ink in enumerate(row):
                            offset = ((6 * 16 + y) * width + (2 + cell) * 8 + dx) * 3
                            if any(rgb[offset:offset + 3]) != ink:
                                return False
                return True

            wait_until(cells_match, "the five glyphs of Grüße after the prompt")
        finally:
            set_layout(x, ["us"])
        code, _ = close_and_wait(x, proc, window)
        assert code == 0, f"exit code {code}"


def main():
    failures = typed_pairs()
    try:
        greeting_on_the_screen()
        print("PASS Grüße echoes as the font's glyphs", flush=True)
    except AssertionError as error:
        print(f"FAIL Grüße echoes as the font's glyphs: {error}", flush=True)
        failures.append("Grüße")
    print(f"{len(CASES) + 1 - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


sys.exit(main())
