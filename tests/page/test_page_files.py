#!/usr/bin/env python3
"""Every file the page refers to answers 200 from the page's folder as scripts/web builds it
(build/web), served by tools/serve_web.py: the files index.html links and loads, the programs
page.js loads (each in both builds: the page adds "-single" for the build without threads),
the service worker offline.js registers, the start page and icons of the web app manifest, and
every file in the service worker's stamp, whose bytes must be the ones the stamp names (the
worker refuses any other, so a folder stamped before its last file was copied would not stay
usable without a network). No browser needed.

    python3 tests/page/test_page_files.py --page-dir build/web

Exits 77 (skipped), saying so, when the page has not been built.
"""

import argparse
import hashlib
import html.parser
import http.client
import json
import pathlib
import queue
import re
import subprocess
import sys
import threading
import urllib.parse

ROOT = pathlib.Path(__file__).resolve().parent.parent.parent
SERVER = ROOT / "tools" / "serve_web.py"
SERVER_START_SECONDS = 30
# A script's name as a string in the page's own scripts ('trajectory.js', 'service-worker.js').
SCRIPT_NAME = re.compile(r"""['"]([A-Za-z][\w.-]*\.js)['"]""")
STAMP_START = "/* STAMP */ const STAMP = "


class References(html.parser.HTMLParser):
    """The addresses index.html refers to: every src and href."""

    def __init__(self):
        super().__init__()
        self.addresses = []

    def handle_starttag(self, tag, attrs):
        for name, value in attrs:
            if name in ("src", "href") and value:
                self.addresses.append(value)


def local_name(address, base="index.html"):
    """The file in the page's folder that address names from base, or None for an address
    elsewhere (another site, a data: address, a fragment of this page)."""
    parsed = urllib.parse.urlsplit(urllib.parse.urljoin(f"http://page/{base}", address))
    if parsed.scheme != "http" or parsed.netloc != "page" or not parsed.path.strip("/"):
        return None
    return urllib.parse.unquote(parsed.path.lstrip("/"))


def stamp_of(worker_text):
    """The stamp the build wrote into the service worker."""
    at = worker_text.find(STAMP_START)
    if at < 0:
        raise ValueError("the service worker has no stamp line")
    stamp, _ = json.JSONDecoder().raw_decode(worker_text, at + len(STAMP_START))
    return stamp


def named_files(folder):
    """{file name: [who names it]} over everything the page refers to, and the stamp."""
    named = {}

    def name(file, by):
        if file is not None:
            named.setdefault(file, []).append(by)

    references = References()
    references.feed((folder / "index.html").read_text(encoding="utf-8"))
    for address in references.addresses:
        name(local_name(address), "index.html")
    for script in ("page.js", "offline.js"):
        for program in SCRIPT_NAME.findall((folder / script).read_text(encoding="utf-8")):
            name(program, script)
            if script == "page.js":
                name(program[:-len(".js")] + "-single.js", "page.js (the build without threads)")
    manifest = json.loads((folder / "manifest.webmanifest").read_text(encoding="utf-8"))
    name(local_name(manifest["start_url"], "manifest.webmanifest"), "the manifest's start_url")
    for icon in manifest.get("icons", []):
        name(local_name(icon["src"], "manifest.webmanifest"), "the manifest's icons")
    stamp = stamp_of((folder / "service-worker.js").read_text(encoding="utf-8"))
    for file in stamp["files"]:
        name(file, "the service worker's stamp")
    return named, stamp


class Server:
    """tools/serve_web.py on a free port, for as long as the with block lasts."""

    def __init__(self, folder):
        self.folder = folder

    def __enter__(self):
        self.process = subprocess.Popen(
            [sys.executable, str(SERVER), "--port", "0", str(self.folder)],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        lines = queue.Queue()
        threading.Thread(target=lambda: lines.put(self.process.stdout.readline()),
                         daemon=True).start()
        try:
            first = lines.get(timeout=SERVER_START_SECONDS)
        except queue.Empty:
            first = ""
        found = re.match(r"serving http://127\.0\.0\.1:(\d+)/", first)
        if not found:
            self.__exit__(None, None, None)
            raise RuntimeError(f"tools/serve_web.py did not start: {first!r} "
                               f"{self.process.stderr.read().strip()!r}")
        self.port = int(found.group(1))
        return self

    def get(self, file):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        try:
            connection.request("GET", "/" + urllib.parse.quote(file))
            response = connection.getresponse()
            return response.status, response.read()
        finally:
            connection.close()

    def __exit__(self, *exception):
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.process.stdout.close()
        self.process.stderr.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--page-dir", required=True, help="the page's folder (build/web)")
    args = parser.parse_args()

    folder = pathlib.Path(args.page_dir)
    if not (folder / "index.html").is_file() or not (folder / "service-worker.js").is_file():
        print(f"SKIP: no page in {folder}: build it first (scripts/web)")
        return 77

    named, stamp = named_files(folder)
    failures = []
    if stamp.get("version") == "unstamped" or not stamp["files"]:
        failures.append("the service worker was never stamped: it keeps no file")
    with Server(folder) as server:
        for file, by in sorted(named.items()):
            status, body = server.get(file)
            if status != 200:
                failures.append(f"{file} (named by {', '.join(by)}) answers {status}")
            elif file in stamp["files"] and \
                    hashlib.sha256(body).hexdigest() != stamp["files"][file]:
                failures.append(f"{file} is not the file the service worker's stamp names")
    for failure in failures:
        print(f"FAIL: {failure}")
    print(f"{len(named)} files named, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
