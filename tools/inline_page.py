#!/usr/bin/env python3
"""Makes the page into one self-contained HTML file: the style, the page's script and the
program (its script with the WebAssembly inside, built with SINGLE_FILE) are put into the page
itself, so the file runs when opened from a disk, with no server and no network. The link to
that file is left out of it, and so are the web app manifest and the script that registers the
service worker: a file opened from a disk is no secure context and has no service worker, and
the manifest and its icons are not inside the file.

    python3 tools/inline_page.py --page-dir page --program build/trajectory-inline.js OUT.html
"""

import argparse
import pathlib
import re
import sys


def script_text(source):
    """Text that an HTML parser keeps inside one script element: a script ends at the first
    "</script" and "<!--" changes how the parser looks for that end; both are written with an
    escaped slash or bang, which JavaScript reads the same inside its strings and comments."""
    return source.replace("</script", "<\\/script").replace("<!--", "<\\!--")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--page-dir", required=True, help="index.html, page.css and page.js")
    parser.add_argument("--program", required=True, help="the program built as one script")
    parser.add_argument("output")
    args = parser.parse_args()

    folder = pathlib.Path(args.page_dir)
    html = (folder / "index.html").read_text(encoding="utf-8")
    style = (folder / "page.css").read_text(encoding="utf-8")
    page_script = (folder / "page.js").read_text(encoding="utf-8")
    program = pathlib.Path(args.program).read_text(encoding="utf-8")

    replacements = [
        ('<link rel="stylesheet" href="page.css">', f"<style>\n{style}</style>"),
        ('<link rel="manifest" href="manifest.webmanifest">\n', ""),
        ('<script src="offline.js"></script>\n', ""),
        ('<script src="page.js"></script>',
         '<script id="program-inline" type="text/plain">' + script_text(program) + "</script>\n"
         "<script>\n" + script_text(page_script) + "</script>"),
    ]
    for old, new in replacements:
        if html.count(old) != 1:
            print(f"inline_page: index.html has no single {old!r}", file=sys.stderr)
            return 1
        html = html.replace(old, new)
    # The file is the one the link offers: it does not offer itself.
    html, removed = re.subn(r'\s*<p id="one-file".*?</p>', "", html, flags=re.S)
    if removed != 1:
        print("inline_page: index.html has no single link to the one file", file=sys.stderr)
        return 1
    pathlib.Path(args.output).write_text(html, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
