"""The page's dialogs in headless Chromium, answered from the keyboard: the error probe
(tests/browser/error_probe.cpp) shows a notice, then reports error 5 with Yes and No. Yes goes
on with the next statement (screen mode 12: the canvas becomes 640 x 480); No ends the program
(the end note, the canvas left as it was). Escape answers the notice and never the question.

Run: PYTHONPATH=tests /usr/bin/python3 tests/browser/test_dialogs.py --build-dir <desktop build>"""

import os

import harness.browser
from harness.browser import Served, parse_args, program_name, require_built
from harness.checks import Checks, wait_until

args = parse_args()
PROBES = os.path.join(args.web_build_dir, "browser_probes")
require_built(os.path.join(PROBES, program_name(args.build, "error_probe")))
check = Checks()

OPEN_DIALOG = """(() => {
    const dialog = document.querySelector('dialog[open]');
    if (!dialog) return null;
    return {caption: dialog.querySelector('h2').textContent,
            text: dialog.querySelector('p').textContent,
            buttons: [...dialog.querySelectorAll('button')].map(b => b.textContent),
            focused: document.activeElement ? document.activeElement.textContent : null,
            modal: dialog.matches(':modal')};
})()"""


def open_dialog(browser):
    return browser.evaluate(OPEN_DIALOG)


def dialog_with(browser, caption):
    return wait_until(lambda: (lambda d: d if d and d["caption"] == caption else None)(
        open_dialog(browser)), f"the dialog {caption!r}", timeout=30)


def canvas_size(browser):
    return browser.evaluate("[document.getElementById('screen').width, "
                            "document.getElementById('screen').height]")


def end_note_shown(browser):
    return browser.evaluate("!document.getElementById('end-note').hidden")


def answer_with(browser, keys):
    for code, key, text, key_code in keys:
        browser.devtools.key(code, key, text=text, key_code=key_code)


ESCAPE = ("Escape", "Escape", None, 27)
ENTER = ("Enter", "Enter", "\r", 13)  # its keypress presses the focused button
TAB = ("Tab", "Tab", None, 9)


def notice_then_question(browser):
    """The notice: caption "Alert", its text, one OK button that has the focus; Escape
    answers it. Then the question, as the desktop shows it."""
    notice = dialog_with(browser, "Alert")
    assert notice == {"caption": "Alert", "text": "A notice from the probe", "buttons": ["OK"],
                      "focused": "OK", "modal": True}, notice
    answer_with(browser, [ESCAPE])
    question = dialog_with(browser, "Unhandled Error #5")
    expected = {"caption": "Unhandled Error #5",
                "text": "Line: 2 (in main module)\nIllegal function call\nContinue?",
                "buttons": ["Yes", "No"], "focused": "Yes", "modal": True}
    assert question == expected, question
    # Escape does not answer a question: it stays, and the program waits.
    answer_with(browser, [ESCAPE])
    still = open_dialog(browser)
    assert still is not None and still["caption"] == "Unhandled Error #5", still
    assert canvas_size(browser) == [640, 400], "the program went on without an answer"


def yes_goes_on(browser):
    answer_with(browser, [ENTER])  # Yes has the focus
    wait_until(lambda: canvas_size(browser) == [640, 480],
               "the next statement (screen mode 12) after Yes")
    assert open_dialog(browser) is None, "the dialog stayed"
    assert not end_note_shown(browser), "the program ended"


def no_ends_the_program(browser):
    answer_with(browser, [TAB, ENTER])  # to No, then press it
    wait_until(lambda: end_note_shown(browser), "the end note after No")
    assert canvas_size(browser) == [640, 400], "the program went on after No"
    assert open_dialog(browser) is None, "the dialog stayed"


def run(answer):
    with Served(PROBES, isolated=args.build == "threads") as served, \
            harness.browser.start("chromium") as browser:
        browser.open(served.url + "error_probe.html")
        running = browser.evaluate("document.documentElement.dataset.build")
        assert running == args.build, f"the page runs the build {running!r}, not {args.build!r}"
        notice_then_question(browser)
        answer(browser)


check("Yes, from the keyboard, goes on with the next statement", run, yes_goes_on)
check("No, from the keyboard, ends the program", run, no_ends_the_program)
check.finish()
