#!/usr/bin/env python3
"""Puts the page together in one folder: the page's own files, each build's part (its program,
WebAssembly and workers, and the one file) and, last, the service worker stamped once over the
finished folder (tools/stamp_service_worker.py). The page's folder is what a teacher copies;
CMake's trajectory_page runs this in the build without threads, which is built after the build
with threads (scripts/web, scripts/test).

    python3 tools/assemble_page.py [--worker page/service-worker.js] OUT_FOLDER SOURCE...

Each SOURCE is a file, or a build's folder whose every file is taken. A file is rewritten only
when its bytes change, so a folder already served keeps what did not. Without the build with
threads the page still runs its build without threads where it is not cross-origin isolated,
and says so: the folder is put together all the same, with a warning.
"""

import argparse
import filecmp
import pathlib
import shutil
import subprocess
import sys

HERE = pathlib.Path(__file__).resolve().parent
# Run as a program rather than imported: a tool imports nothing of the project's but the harness.
STAMP_TOOL = HERE / "stamp_service_worker.py"

# The build with threads: where it is missing, an isolated page finds no program to load.
THREADED_PROGRAM = "trajectory.js"


def sources_of(paths):
    """Every file to copy, by its name in the page; a later source of one name wins."""
    files = {}
    for path in map(pathlib.Path, paths):
        if path.is_dir():
            for entry in sorted(path.iterdir()):
                if entry.is_file():
                    files[entry.name] = entry
        elif path.is_file():
            files[path.name] = path
        else:
            print(f"assemble_page: warning: {path} is missing (not built?)", file=sys.stderr)
    return files


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--worker", default=str(HERE.parent / "page" / "service-worker.js"),
                        help="the service worker's source")
    parser.add_argument("folder")
    parser.add_argument("sources", nargs="+")
    args = parser.parse_args()

    folder = pathlib.Path(args.folder)
    files = sources_of(args.sources)
    if "index.html" not in files:
        print("assemble_page: no index.html among the sources", file=sys.stderr)
        return 1
    if THREADED_PROGRAM not in files:
        print(f"assemble_page: warning: no {THREADED_PROGRAM} (build the web preset first): "
              "the page runs only where it is not cross-origin isolated", file=sys.stderr)
    try:
        folder.mkdir(parents=True, exist_ok=True)
        for name, source in files.items():
            target = folder / name
            if not target.is_file() or not filecmp.cmp(source, target, shallow=False):
                shutil.copyfile(source, target)
    except OSError as error:
        print(f"assemble_page: {error}", file=sys.stderr)
        return 1
    # The stamp last, over the finished folder; the stamping tool says what went wrong itself.
    return subprocess.run([sys.executable, str(STAMP_TOOL), str(folder), args.worker]).returncode


if __name__ == "__main__":
    sys.exit(main())
