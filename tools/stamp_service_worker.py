#!/usr/bin/env python3
"""Writes the page's service worker into the page's folder with its stamp: the version, one
hash over every file the page is made of (both builds, as far as they are in the folder) and
over the worker's own script, and each file's SHA-256, which the worker checks every file
against. Run once the page's folder is complete: tools/assemble_page.py does, after it has put
both builds into it, so the version covers both; a folder with one build only gets a worker
that keeps that one.

    python3 tools/stamp_service_worker.py [--no-isolation] PAGE_FOLDER [WORKER_SOURCE]

WORKER_SOURCE defaults to page/service-worker.js. Left out of the set: the worker itself and
the page as one file (trajectory.html, offered for download, never needed by the page).
The worker adds the cross-origin isolation headers to what it serves, so that the build with
threads runs from the second visit where the server sends none (page/service-worker.js says
why); --no-isolation leaves them as the server sent them.
The file is rewritten only when its text changes."""

import argparse
import hashlib
import json
import pathlib
import sys

WORKER = "service-worker.js"
LEFT_OUT = {WORKER, "trajectory.html"}
STAMP_LINE = "/* STAMP */ const STAMP = "


def page_files(folder):
    """The names of the files the worker keeps, sorted."""
    return sorted(p.name for p in folder.iterdir()
                  if p.is_file() and p.name not in LEFT_OUT and not p.name.startswith("."))


def stamped(source, folder, isolate):
    """The worker's text for folder's files."""
    files = {}
    whole = hashlib.sha256(source.encode("utf-8"))
    whole.update(b"isolate" if isolate else b"plain")
    for name in page_files(folder):
        data = (folder / name).read_bytes()
        files[name] = hashlib.sha256(data).hexdigest()
        whole.update(f"\0{name}\0{len(data)}\0".encode("utf-8"))
        whole.update(data)
    stamp = {"version": whole.hexdigest()[:16], "isolate": isolate, "files": files}
    lines = source.split("\n")
    at = [i for i, line in enumerate(lines) if line.startswith(STAMP_LINE)]
    if len(at) != 1:
        raise ValueError(f"the worker's source has no single line starting {STAMP_LINE!r}")
    lines[at[0]] = STAMP_LINE + json.dumps(stamp, indent=1) + ";"
    return "\n".join(lines), stamp


def stamp(folder, source, isolate):
    """Writes the worker stamped for folder's files into folder, only if its text changes.
    Raises ValueError for a source without its stamp line, OSError for a file that cannot be
    read or written."""
    text, _ = stamped(pathlib.Path(source).read_text(encoding="utf-8"), folder, isolate)
    target = folder / WORKER
    if not target.exists() or target.read_text(encoding="utf-8") != text:
        target.write_text(text, encoding="utf-8")


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--no-isolation", action="store_true")
    parser.add_argument("folder")
    parser.add_argument("source", nargs="?", default=str(root / "page" / WORKER))
    args = parser.parse_args()

    folder = pathlib.Path(args.folder)
    if not (folder / "index.html").is_file():
        print(f"stamp_service_worker: no page in {folder}", file=sys.stderr)
        return 1
    try:
        stamp(folder, args.source, not args.no_isolation)
    except (OSError, ValueError) as error:
        print(f"stamp_service_worker: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
