"""What the page does with what it lacks. Without WebAssembly it says so in one sentence and
shows no canvas. Without the cross-origin isolation its threads need (a server that sends no
extra headers), or in a browser whose shared WebAssembly memory is refused, it runs the build
without threads, with no sentence. A server that gives the WebAssembly file the wrong type
still gets the program running; one that lacks a file of the program gets one sentence saying
so, never a blank page or a half-started program.

Chromium has WebAssembly and its threads and no switch that takes them away any more, so those
browsers are made by taking them away before the page's scripts run: the WebAssembly object, or
shared WebAssembly memory (which a browser without threads refuses with a TypeError).

Run: PYTHONPATH=tests /usr/bin/python3 tests/browser/test_lacks.py --build-dir <desktop build>"""

import functools
import http.server
import os
import shutil
import tempfile
import threading

import harness.browser
from harness.browser import Served, parse_args, require_built
from harness.checks import Checks, wait_until

args = parse_args()
require_built(*(os.path.join(args.page_dir, name)
                for name in ("trajectory.js", "trajectory-single.js", "trajectory-single.wasm")))
check = Checks()

STATE = """({sentence: document.getElementById('lack').hidden ? null
                      : document.getElementById('lack').textContent,
            stage_shown: !document.getElementById('stage').hidden,
            build: document.documentElement.dataset.build || null,
            title_drawn: (() => {
                const canvas = document.getElementById('screen');
                const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, 16).data;
                return data.some((value, i) => i % 4 !== 3 && value !== 0);
            })()})"""

NO_WEBASSEMBLY = "delete window.WebAssembly;"
NO_THREADS = """(() => {
    const Memory = WebAssembly.Memory;
    WebAssembly.Memory = function(descriptor) {
        if (descriptor && descriptor.shared) throw new TypeError('shared memory is not supported');
        return new Memory(descriptor);
    };
})();"""


class PlainServer:
    """A static host as the simplest ones are: no extra headers, and every file's type guessed
    by Python's table (or given as octet-stream for .wasm, as some hosts do)."""

    def __init__(self, folder, wasm_type=None):
        types = dict(http.server.SimpleHTTPRequestHandler.extensions_map)
        if wasm_type:
            types[".wasm"] = wasm_type

        class Handler(http.server.SimpleHTTPRequestHandler):
            extensions_map = types

            def log_message(self, *_):
                pass

        self.server = http.server.ThreadingHTTPServer(
            ("127.0.0.1", 0), functools.partial(Handler, directory=folder))
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.server.shutdown()
        self.server.server_close()


def page_state(browser, url, before_load=None):
    browser.open(url, before_load=before_load)
    return wait_until(lambda: (lambda s: s if s["sentence"] or s["title_drawn"] else None)(
        browser.evaluate(STATE)), "a sentence or the title screen", timeout=30)


def says(state, words):
    sentence = state["sentence"]
    assert sentence, f"no sentence: {state}"
    assert all(word in sentence for word in words), sentence
    assert sentence.count(". ") == 0 and sentence.endswith("."), f"not one sentence: {sentence}"
    assert not state["stage_shown"], "the canvas is shown beside the sentence"
    assert not state["title_drawn"], "the program drew anyway"


def runs(state, build):
    assert state["sentence"] is None, f"the page says: {state['sentence']}"
    assert state["build"] == build, f"the build {state['build']!r} runs, not {build!r}"
    assert state["title_drawn"], "no title screen"


def without_webassembly(browser):
    with Served(args.page_dir) as served:
        says(page_state(browser, served.url, NO_WEBASSEMBLY), ["WebAssembly"])


def without_isolation(browser):
    with Served(args.page_dir, isolated=False) as served:
        runs(page_state(browser, served.url), "single")


def shared_memory_refused(browser):
    with Served(args.page_dir) as served:
        runs(page_state(browser, served.url, NO_THREADS), "single")


def wasm_with_the_wrong_type(browser):
    with PlainServer(args.page_dir, wasm_type="application/octet-stream") as served:
        runs(page_state(browser, served.url), "single")


def missing_file(browser, name, words):
    with tempfile.TemporaryDirectory() as folder:
        for entry in os.listdir(args.page_dir):
            if entry != name and os.path.isfile(os.path.join(args.page_dir, entry)):
                shutil.copy(os.path.join(args.page_dir, entry), folder)
        with PlainServer(folder) as served:
            says(page_state(browser, served.url), words)


def in_own_browser(case):
    """A case that changes the browser before the page's scripts: that change stays with the
    browser, so the case gets one of its own."""
    def run():
        with harness.browser.start("chromium") as browser:
            case(browser)
    return run


check("without WebAssembly: one sentence", in_own_browser(without_webassembly))
check("shared memory refused: the build without threads", in_own_browser(shared_memory_refused))
with harness.browser.start("chromium") as browser:
    check("served without isolation: the build without threads", without_isolation, browser)
    check("WebAssembly served with the wrong type: the program runs", wasm_with_the_wrong_type,
          browser)
    check("the program's script missing: one sentence", missing_file, browser,
          "trajectory-single.js", ["could not be loaded", "trajectory-single.js"])
    check("the program's WebAssembly missing: one sentence", missing_file, browser,
          "trajectory-single.wasm", ["could not be loaded", "missing"])
check.finish()
