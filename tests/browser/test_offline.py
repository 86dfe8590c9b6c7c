"""The page kept for use without a network, in headless Chromium (a fresh profile for each
browser, so no service worker of one check serves another's page):
- offline: after one visit the service worker keeps the whole set of the page's files under
  the version its stamp names; then, with the server stopped and the network emulated offline
  for the page and for the worker, a reload runs the program to the title prompt, whose picture
  after "abc" is the headless run's page byte for byte; served with the isolation headers and
  without them: either way the reload runs the build with threads, as the worker adds the
  headers where the server sent none (the first visit without them runs the build without);
- a new version replaces the old one whole: folder A is served and visited, then folder B (other
  markers in the page, its style, the registration's script and the program's script, and one
  file more) on the same address; each load shows the markers of one version only, the
  reload after B's worker is installed shows B's, and A's cache is gone;
- storage cleared under the worker: the reload runs the program from the network and the page
  is kept again; storage too small for the set: the page runs from the network and keeps
  nothing, not half a set;
- installable: Chromium names no installability error for the page's manifest;
- Firefox ESR and WebKit (harness.browser), where they run here: after one visit, with the
  server stopped, the page loads again and runs to the title prompt, as the headless page (these
  drivers emulate no network conditions: the stopped server is the proof).

Run: PYTHONPATH=tests /usr/bin/python3 tests/browser/test_offline.py --build-dir <desktop build>"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

import harness.browser
from harness.browser import BrowserError, Served, parse_args, program_name, require_built
from harness.checks import Checks, wait_until
from harness.headless import CanvasWatch, headless_pictures

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
STAMP_TOOL = os.path.join(ROOT, "tools", "stamp_service_worker.py")
WORKER = "service-worker.js"
STAMP_LINE = "/* STAMP */ const STAMP = "

args = parse_args()
HEADLESS_PAGES = os.path.join(args.build_dir, "tests", "browser", "headless_pages")
require_built(*(os.path.join(args.page_dir, name) for name in
                (program_name("threads"), program_name("single"), WORKER)), HEADLESS_PAGES)
check = Checks()

# The worker's registration and what the page's origin keeps: null until a worker is active,
# else {state, waiting, caches: {name: [file names]}}.
KEPT = """(async () => {
    const registration = await navigator.serviceWorker.getRegistration();
    const caches_ = {};
    for (const name of await caches.keys()) {
        const cache = await caches.open(name);
        caches_[name] = (await cache.keys()).map(r => new URL(r.url).pathname.split('/').pop());
    }
    return {active: registration && registration.active ? registration.active.state : null,
            waiting: !!(registration && registration.waiting),
            controlled: !!navigator.serviceWorker.controller, caches: caches_};
})()"""

# The version markers of a test folder: in the page, its style, the registration's script and
# the program's script (null where a file has none); null while no page has loaded (the page
# that hands over to a new version has none of these files).
MARKERS = """document.readyState !== 'complete' || !document.documentElement ? null : [
    (document.querySelector('meta[name="test-version"]') || {}).content || null,
    getComputedStyle(document.documentElement).getPropertyValue('--test-version')
        .trim().replace(/"/g, '') || null,
    window.__offlineVersion || null,
    window.__programVersion || null]"""


def stamp_of(folder):
    """The stamp written into folder's worker: {version, isolate, files}."""
    with open(os.path.join(folder, WORKER), encoding="utf-8") as f:
        text = f.read()
    start = text.index(STAMP_LINE) + len(STAMP_LINE)
    return json.loads(text[start:text.index("};", start) + 1])


def make_version(folder, marker, modified, extra_file=False):
    """A copy of the page with marker in four of its files, stamped as a version of its own,
    every file dated modified (seconds since the epoch): a server that says whether a file
    changed by its date alone (as tools/serve_web.py does, to the second) must see a later
    version as changed."""
    shutil.copytree(args.page_dir, folder, ignore=shutil.ignore_patterns("trajectory.html"))

    def edit(name, change):
        path = os.path.join(folder, name)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        with open(path, "w", encoding="utf-8") as f:
            f.write(change(text))

    edit("index.html", lambda t: t.replace(
        "<head>", f'<head>\n<meta name="test-version" content="{marker}">', 1))
    edit("page.css", lambda t: t + f':root {{ --test-version: "{marker}"; }}\n')
    edit("offline.js", lambda t: t + f"window.__offlineVersion = '{marker}';\n")
    for build in ("threads", "single"):
        edit(program_name(build), lambda t: t + "\nif (typeof window === 'object') "
             f"window.__programVersion = '{marker}';\n")
    if extra_file:
        with open(os.path.join(folder, "notes.txt"), "w") as f:
            f.write(f"version {marker}\n")
    subprocess.run([sys.executable, STAMP_TOOL, folder], check=True)
    for name in os.listdir(folder):
        os.utime(os.path.join(folder, name), (modified, modified))
    return stamp_of(folder)


class Visit(CanvasWatch):
    """One engine and the page it shows; reloading, going offline and the worker's own
    fetches need Chromium's DevTools protocol."""

    def __init__(self, browser, pictures, keep, prefix):
        super().__init__(browser, keep, prefix)
        self.browser, self.pictures = browser, pictures

    def reload(self, timeout=30):
        devtools = self.browser.devtools
        already = len(devtools.events)
        devtools.send("Page.reload")
        wait_until(lambda: devtools.pump(0.05) or any(
            e["method"] == "Page.loadEventFired" for e in devtools.events[already:]),
            "the reloaded page's load", timeout=timeout)

    def title_after_abc(self, what):
        """The program runs to the title prompt, and after "abc" shows the headless page."""
        wait_until(lambda: self.text_row_inked(7), f"{what}: the title prompt", timeout=30,
                   step=0.1)
        for letter in "abc":
            self.browser.key(f"Key{letter.upper()}", letter, text=letter)
        self.wait_for_picture(self.pictures["title"], f"{what} title after abc", timeout=20)

    def kept(self):
        return self.browser.evaluate(KEPT)

    def wait_kept(self, stamp, timeout=60):
        """Waits until the worker of stamp's version is active with the whole set kept, and
        nothing else; returns the origin's caches."""
        name = "trajectory-" + stamp["version"]
        wanted = sorted(stamp["files"])

        def whole():
            kept = self.kept()
            return kept if (kept["active"] == "activated" and
                            sorted(kept["caches"].get(name, [])) == wanted and
                            list(kept["caches"]) == [name]) else None
        try:
            return wait_until(whole, f"the worker of version {stamp['version']} with the "
                              "whole set kept", timeout=timeout, step=0.2)
        except AssertionError as error:
            raise AssertionError(f"{error}; kept: {self.kept()}") from None

    def markers(self):
        """The markers of the page once it has loaded with its program; None before."""
        try:
            markers = self.browser.evaluate(MARKERS)
        except BrowserError:  # the page went away while it was asked (a reload)
            return None
        return markers if markers and markers[3] is not None else None

    def offline(self):
        """Emulates no network for the page and for its service worker: the page's emulation
        does not reach the worker's own fetches (see worker_fetch)."""
        self.browser.set_network_conditions(offline=True)
        self.browser.set_network_conditions(offline=True, session_id=self.worker_session())

    def worker_session(self):
        targets = self.browser.devtools.send("Target.getTargets")["targetInfos"]
        worker = next(t for t in targets if t["type"] == "service_worker")
        return self.browser.devtools.send("Target.attachToTarget", targetId=worker["targetId"],
                                          flatten=True)["sessionId"]

    def worker_fetch(self, session, name):
        """What a fetch by the service worker itself gets: a status, or the error's name."""
        return self.browser.devtools.evaluate(
            f"fetch({json.dumps(name)}, {{cache: 'no-store'}}).then(r => r.status, "
            "e => e.name)", session_id=session)


def offline_after_one_visit(isolated, pictures, keep):
    stamp = stamp_of(args.page_dir)
    assert stamp["isolate"], "the page's worker is stamped to leave out the isolation headers"
    served = Served(args.page_dir, isolated=isolated)
    try:
        with harness.browser.start("chromium") as browser:
            page = Visit(browser, pictures, keep, f"offline_{'headers' if isolated else 'plain'}")
            browser.open(served.url + "index.html")
            first = browser.evaluate("document.documentElement.dataset.build")
            wanted = "threads" if isolated else "single"
            assert first == wanted, f"the first visit runs the build {first!r}, not {wanted!r}"
            page.title_after_abc("the first visit")
            page.wait_kept(stamp)
            # The page's emulated offline does not reach the worker's fetches; the worker's own
            # emulation does. Seen while the server still runs.
            browser.set_network_conditions(offline=True)
            session = page.worker_session()
            page_only = page.worker_fetch(session, "manifest.webmanifest")
            page.offline()
            both = page.worker_fetch(session, "manifest.webmanifest")
            print(f"  a fetch by the worker with the page offline: {page_only}; with the "
                  f"worker offline too: {both}")
            assert both == "TypeError", f"the worker reached the server while offline: {both}"
            served.__exit__(None, None, None)
            served = None
            page.reload()
            running = browser.evaluate("[document.documentElement.dataset.build, "
                                       "window.crossOriginIsolated]")
            assert running == ["threads", True], f"offline, build and isolation: {running}"
            assert page.kept()["controlled"], "the page was not served by its worker"
            page.title_after_abc("offline")
    finally:
        if served is not None:
            served.__exit__(None, None, None)


def new_version_replaces_the_old_whole(pictures, keep, tmp):
    now = time.time()
    stamp_a = make_version(os.path.join(tmp, "a"), "A", now - 60)
    stamp_b = make_version(os.path.join(tmp, "b"), "B", now, extra_file=True)
    assert stamp_a["version"] != stamp_b["version"]
    served = Served(os.path.join(tmp, "a"), isolated=False)
    port = served.url.rsplit(":", 1)[1].strip("/")
    loads = []
    try:
        with harness.browser.start("chromium") as browser:
            page = Visit(browser, pictures, keep, "versions")
            browser.open(served.url + "index.html")
            page.title_after_abc("version A")
            loads.append(wait_until(page.markers, "the version markers", timeout=30))
            page.wait_kept(stamp_a)
            served.__exit__(None, None, None)
            served = Served(os.path.join(tmp, "b"), isolated=False, port=int(port))
            # The first reload is answered by A's worker, from A's set, while the browser finds
            # B's worker; reloads go on until B's is the page.
            for _ in range(5):
                page.reload()
                loads.append(wait_until(page.markers, "the version markers", timeout=30))
                if loads[-1] == ["B"] * 4:
                    break
                wait_until(lambda: page.kept()["waiting"] or
                           "trajectory-" + stamp_b["version"] in page.kept()["caches"],
                           "version B's worker installed", timeout=60, step=0.2)
            page.title_after_abc("version B")
            page.wait_kept(stamp_b)
    finally:
        if served is not None:
            served.__exit__(None, None, None)
    print(f"  the markers of each load: {loads}")
    mixed = [markers for markers in loads if len(set(markers)) != 1]
    assert not mixed, f"a load mixed versions: {mixed}"
    assert loads[0] == ["A"] * 4 and loads[-1] == ["B"] * 4, f"not A, then B: {loads}"


def storage_cleared_under_the_worker(pictures, keep):
    stamp = stamp_of(args.page_dir)
    with Served(args.page_dir, isolated=False) as served, \
            harness.browser.start("chromium") as browser:
        page = Visit(browser, pictures, keep, "cleared")
        browser.open(served.url + "index.html")
        page.wait_kept(stamp)
        browser.evaluate("caches.keys().then(names => Promise.all(names.map(n => "
                         "caches.delete(n))))")
        page.reload()
        page.title_after_abc("storage cleared")
        page.wait_kept(stamp)


def storage_too_small(pictures, keep):
    with Served(args.page_dir, isolated=False) as served, \
            harness.browser.start("chromium") as browser:
        page = Visit(browser, pictures, keep, "small")
        browser.devtools.send("Storage.overrideQuotaForOrigin", origin=served.url.rstrip("/"),
                              quotaSize=100_000)
        browser.open(served.url + "index.html")
        page.title_after_abc("storage too small")
        # The install has failed once the registration has no worker left installing.
        wait_until(lambda: browser.evaluate(
            "navigator.serviceWorker.getRegistration().then(r => !r || "
            "(!r.installing && !r.waiting))"), "the install's end", timeout=60, step=0.2)
        kept = page.kept()
        assert kept["active"] is None and not kept["caches"], f"something was kept: {kept}"


def installable(pictures, keep):
    stamp = stamp_of(args.page_dir)
    with Served(args.page_dir) as served, harness.browser.start("chromium") as browser:
        page = Visit(browser, pictures, keep, "installable")
        browser.open(served.url + "index.html")
        page.wait_kept(stamp)
        page.reload()
        errors = browser.devtools.send("Page.getInstallabilityErrors")["installabilityErrors"]
        assert errors == [], f"installability errors: {errors}"
        manifest = browser.devtools.send("Page.getAppManifest")
        assert not manifest.get("errors"), f"the manifest's errors: {manifest['errors']}"


def offline_in_another_engine(engine, pictures, keep):
    stamp = stamp_of(args.page_dir)
    served = Served(args.page_dir, isolated=False)
    try:
        page = Visit(engine, pictures, keep, f"offline_{engine.name}")
        url = served.url + "index.html"
        engine.open(url)
        page.title_after_abc("the first visit")
        page.wait_kept(stamp)
        served.__exit__(None, None, None)
        served = None
        engine.open(url)
        assert page.kept()["controlled"], "the page was not served by its worker"
        page.title_after_abc("offline")
    finally:
        if served is not None:
            served.__exit__(None, None, None)


with tempfile.TemporaryDirectory(prefix="test-offline-") as tmp:
    keep = os.path.join(args.build_dir, "browser_offline")
    os.makedirs(keep, exist_ok=True)
    pictures = headless_pictures(HEADLESS_PAGES, tmp)
    for isolated in (True, False):
        check(f"offline after one visit served {'with' if isolated else 'without'} the "
              "isolation headers: the build with threads to the title prompt, as the headless "
              "page", offline_after_one_visit, isolated, pictures, keep)
    check("a new version replaces the old one whole, never a mix",
          new_version_replaces_the_old_whole, pictures, keep, tmp)
    check("storage cleared under the worker: the page runs and is kept again",
          storage_cleared_under_the_worker, pictures, keep)
    check("storage too small for the set: the page runs and keeps nothing",
          storage_too_small, pictures, keep)
    check("installable: no installability errors", installable, pictures, keep)
    for name in ("firefox", "webkit"):
        try:
            with harness.browser.start(name, window_size=(1024, 768)) as engine:
                check(f"{name}: offline after one visit, with the server stopped",
                      offline_in_another_engine, engine, pictures, keep)
        except harness.browser.EngineMissing as missing:
            print(f"skipped {name}: {missing.reason}", flush=True)
check.finish()
