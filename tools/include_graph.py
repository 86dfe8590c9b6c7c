#!/usr/bin/env python3
"""Prints which folder of runtime/ includes which, read from the #include lines, and fails
when the folders include each other in a circle, when a folder includes one above it in the
layer order or beside it on the same level (the desktop's and the browser's window layers), or
when a file reaches into another folder's detail/ headers.

Each folder is one layer: a folder may include the folders below it and never one above, so
a circle means some header sits in the wrong folder. A detail/ header is a folder's own
business; other folders go through its public headers.

    python3 tools/include_graph.py [--root DIR] [--quiet]

Exit status: 0 when the graph is clean, 1 otherwise.
"""

import argparse
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"runtime/([a-z_]+)/([^"]+)"', re.MULTILINE)
SOURCE_SUFFIXES = {".h", ".cpp"}
# The layers from the top down; a folder may include only folders of the levels after its own.
# The two window layers share the top level: the desktop's (window) and the browser's
# (browser), each over the same core, and neither may include the other.
LEVELS = [["window", "browser"], ["control"], ["display"], ["text"], ["screen"], ["input"],
          ["base"], ["platform"]]
LEVEL_OF = {folder: level for level, folders in enumerate(LEVELS) for folder in folders}


def folder_of(path: pathlib.Path, runtime: pathlib.Path) -> str:
    return path.relative_to(runtime).parts[0]


def read_edges(runtime: pathlib.Path):
    """Returns (edges, detail_reaches): edges maps folder -> {folder: [example file]}."""
    edges: dict[str, dict[str, list[str]]] = {}
    detail_reaches: list[str] = []
    for path in sorted(runtime.rglob("*")):
        if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
            continue
        source = folder_of(path, runtime)
        edges.setdefault(source, {})
        for target, header in INCLUDE.findall(path.read_text(encoding="utf-8")):
            if target == source:
                continue
            where = str(path.relative_to(runtime.parent))
            edges[source].setdefault(target, []).append(where)
            if header.startswith("detail/"):
                detail_reaches.append(f"{where} includes runtime/{target}/{header}")
    return edges, detail_reaches


def find_cycle(edges):
    """Returns one circle of folders as a list (first == last), or None."""
    state: dict[str, int] = {}  # 1 on the current path, 2 finished
    path: list[str] = []

    def visit(folder):
        state[folder] = 1
        path.append(folder)
        for target in sorted(edges.get(folder, {})):
            if state.get(target) == 1:
                return path[path.index(target):] + [target]
            if target not in state:
                found = visit(target)
                if found:
                    return found
        path.pop()
        state[folder] = 2
        return None

    for folder in sorted(edges):
        if folder not in state:
            found = visit(folder)
            if found:
                return found
    return None


def layer_order(edges):
    """Folders from the top layer to the bottom: each comes before everything it includes."""
    order: list[str] = []
    placed: set[str] = set()
    remaining = set(edges) | {t for targets in edges.values() for t in targets}
    while remaining:
        # A folder nobody left includes is the next one from the top.
        tops = sorted(f for f in remaining
                      if not any(f in edges.get(other, {}) for other in remaining))
        if not tops:
            break
        order.extend(tops)
        placed.update(tops)
        remaining.difference_update(tops)
    return order


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--root", default=pathlib.Path(__file__).resolve().parent.parent,
                        type=pathlib.Path, help="the project's top folder")
    parser.add_argument("--quiet", action="store_true", help="print only problems")
    args = parser.parse_args()

    runtime = args.root / "runtime"
    edges, detail_reaches = read_edges(runtime)
    if not args.quiet:
        order = layer_order(edges)
        order += sorted(f for f in edges if f not in order)  # a circle leaves some unplaced
        for folder in order:
            targets = edges.get(folder, {})
            listed = ", ".join(f"{t} ({len(targets[t])})" for t in sorted(targets)) or "-"
            print(f"{folder:>9} -> {listed}")

    failed = False
    cycle = find_cycle(edges)
    if cycle:
        failed = True
        print("include circle: " + " -> ".join(cycle), file=sys.stderr)
        for source, target in zip(cycle, cycle[1:]):
            print(f"  {source} -> {target}: {edges[source][target][0]}", file=sys.stderr)
    for folder, targets in sorted(edges.items()):
        for target in sorted(targets):
            if folder in LEVEL_OF and target in LEVEL_OF and \
                    LEVEL_OF[target] <= LEVEL_OF[folder]:
                failed = True
                kind = "upward" if LEVEL_OF[target] < LEVEL_OF[folder] else "sideways"
                print(f"{kind} include: {folder} -> {target}: {targets[target][0]}",
                      file=sys.stderr)
        if folder not in LEVEL_OF:
            failed = True
            print(f"folder {folder} has no place in the layer order", file=sys.stderr)
    for reach in detail_reaches:
        failed = True
        print("another folder's detail header: " + reach, file=sys.stderr)
    if not failed and not args.quiet:
        print("no circle, no upward or sideways include, no other folder's detail/ header")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
