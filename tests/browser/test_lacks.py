"""What the page says when the browser cannot run the program: served without cross-origin
isolation, in a browser without WebAssembly threads, and without WebAssembly. Each time one
sentence naming what is missing, and never a blank page: the canvas is not shown, and nothing
of the program was started.

Chromium has them all and no switch that takes them away any more, so the last two browsers
are made by taking them away before the page's scripts run: the WebAssembly object, or shared
WebAssembly memory (which a browser without threads refuses with a TypeError).

Run: /usr/bin/python3 tests/browser/test_lacks.py --build-dir <desktop build>"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chromium import (Checks, Chromium, Served, parse_args, require_built,  # noqa: E402
                      wait_until)

args = parse_args()
require_built(os.path.join(args.page_dir, "trajectory.js"))
check = Checks()

STATE = """({sentence: document.getElementById('lack').hidden ? null
                      : document.getElementById('lack').textContent,
            stage_shown: !document.getElementById('stage').hidden,
            program_loaded: typeof Module === 'object' && 'asm' in Module})"""


NO_WEBASSEMBLY = "delete window.WebAssembly;"
NO_THREADS = """(() => {
    const Memory = WebAssembly.Memory;
    WebAssembly.Memory = function(descriptor) {
        if (descriptor && descriptor.shared) throw new TypeError('shared memory is not supported');
        return new Memory(descriptor);
    };
})();"""


def says(isolated, before_load, words):
    with Served(args.page_dir, isolated=isolated) as served, Chromium() as browser:
        browser.open(served.url, before_load=before_load)
        state = wait_until(lambda: (lambda s: s if s["sentence"] else None)(
            browser.evaluate(STATE)), "the sentence")
        sentence = state["sentence"]
        assert all(word in sentence for word in words), sentence
        assert sentence.count(". ") == 0 and sentence.endswith("."), f"not one sentence: {sentence}"
        assert not state["stage_shown"], "the canvas is shown beside the sentence"
        assert not state["program_loaded"], "the program was loaded anyway"


check("served without isolation: the headers it needs", says, False, None,
      ["cross-origin isolation", "Cross-Origin-Opener-Policy: same-origin",
       "Cross-Origin-Embedder-Policy: require-corp"])
check("no WebAssembly threads", says, True, NO_THREADS, ["WebAssembly threads"])
check("no WebAssembly", says, True, NO_WEBASSEMBLY, ["WebAssembly"])
check.finish()
