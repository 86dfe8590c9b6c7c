#!/usr/bin/env python3
"""Serves a folder over HTTP on 127.0.0.1 with the headers the page needs: cross-origin
isolation (Cross-Origin-Opener-Policy: same-origin, Cross-Origin-Embedder-Policy:
require-corp), without which a browser gives the page no WebAssembly threads, and the
WebAssembly type for .wasm files. Runs until interrupted (Ctrl+C).

    python3 tools/serve_web.py [--port N] [--no-isolation] [FOLDER]

FOLDER defaults to build/web. Port 0 picks a free one; the first line printed is
"serving http://127.0.0.1:PORT/". --no-isolation leaves the two headers out, as most hosts
do: the page then runs its build without threads (from the second visit its service worker adds
the headers itself, unless it was stamped with --no-isolation too).
"""

import argparse
import functools
import http.server
import pathlib
import sys


class PageHandler(http.server.SimpleHTTPRequestHandler):
    isolated = True
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                          **{".wasm": "application/wasm", ".js": "text/javascript",
                             ".html": "text/html; charset=utf-8", ".css": "text/css",
                             ".webmanifest": "application/manifest+json"})

    def end_headers(self):
        if self.isolated:
            self.send_header("Cross-Origin-Opener-Policy", "same-origin")
            self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        # Every load gets the files as they are now: a rebuilt page is never mixed with a
        # cached older one.
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, format, *args):  # noqa: A002 (the base class's name)
        pass


class PageServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A browser that goes away in the middle of an answer (a closed tab) is no error here.
        if isinstance(sys.exc_info()[1], (BrokenPipeError, ConnectionResetError)):
            return
        super().handle_error(request, client_address)


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("folder", nargs="?", default=str(root / "build" / "web"))
    parser.add_argument("--port", type=int, default=8080)
    parser.add_argument("--no-isolation", action="store_true")
    args = parser.parse_args()

    folder = pathlib.Path(args.folder)
    if not any(folder.glob("*.html")):
        print(f"serve_web: no page in {folder}: build it first (scripts/web)", file=sys.stderr)
        return 1
    handler = functools.partial(PageHandler, directory=str(folder))
    PageHandler.isolated = not args.no_isolation
    try:
        server = PageServer(("127.0.0.1", args.port), handler)
    except OSError as error:
        print(f"serve_web: cannot listen on 127.0.0.1:{args.port}: {error.strerror}",
              file=sys.stderr)
        return 1
    print(f"serving http://127.0.0.1:{server.server_address[1]}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
