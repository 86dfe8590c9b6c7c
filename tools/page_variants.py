#!/usr/bin/env python3
"""Makes the variants of the page's index.html, each by one table of exact edits (every edited
piece must be in the page exactly once, so a changed page fails here instead of making a
variant that quietly keeps what it should have lost):

- probe: a test page of the browser tests, the page's shell around a probe program in place of
  the program (page.js loads the program the page names, in the build the page runs). A probe
  page is neither installed nor kept for use without a network: the web app manifest and the
  script that registers the service worker are left out.
- one-file: the page as one self-contained HTML file: the style, the page's script and the
  program (its script with the WebAssembly inside, built with SINGLE_FILE) are put into the page
  itself, so the file runs when opened from a disk, with no server and no network. The link to
  that file is left out of it, and so are the manifest and the service worker's script: a file
  opened from a disk is no secure context and has no service worker, and the manifest and its
  icons are not inside the file.

    python3 tools/page_variants.py probe --page-dir page --program key_probe.js OUT.html
    python3 tools/page_variants.py one-file --page-dir page --program trajectory_inline.js OUT.html
"""

import argparse
import pathlib
import re
import sys

MANIFEST = '<link rel="manifest" href="manifest.webmanifest">\n'
OFFLINE = '<script src="offline.js"></script>\n'
PAGE_SCRIPT = '<script src="page.js"></script>'
STYLE = '<link rel="stylesheet" href="page.css">'
# The paragraph that offers the one file, with the space before it.
ONE_FILE_LINK = re.compile(r'\s*<p id="one-file".*?</p>', flags=re.S)


class PageError(Exception):
    pass


def script_text(source):
    """Text that an HTML parser keeps inside one script element: a script ends at the first
    "</script" and "<!--" changes how the parser looks for that end; both are written with an
    escaped slash or bang, which JavaScript reads the same inside its strings and comments."""
    return source.replace("</script", "<\\/script").replace("<!--", "<\\!--")


def edited(html, edits):
    """html with each (old, new) of edits made; old is a string or a compiled pattern, and must
    be found exactly once."""
    for old, new in edits:
        if isinstance(old, str):
            count = html.count(old)
            html = html.replace(old, new)
            what = repr(old)
        else:
            html, count = old.subn(lambda _: new, html)
            what = f"piece matching {old.pattern!r}"
        if count != 1:
            raise PageError(f"index.html has no single {what} ({count} found)")
    return html


def probe_edits(program):
    return [
        (PAGE_SCRIPT, f'<script src="page.js" data-program="{program}"></script>'),
        (MANIFEST, ""),
        (OFFLINE, ""),
    ]


def one_file_edits(folder, program_path):
    style = (folder / "page.css").read_text(encoding="utf-8")
    page_script = (folder / "page.js").read_text(encoding="utf-8")
    program = pathlib.Path(program_path).read_text(encoding="utf-8")
    return [
        (STYLE, f"<style>\n{style}</style>"),
        (MANIFEST, ""),
        (OFFLINE, ""),
        (PAGE_SCRIPT,
         '<script id="program-inline" type="text/plain">' + script_text(program) + "</script>\n"
         "<script>\n" + script_text(page_script) + "</script>"),
        # The file is the one the link offers: it does not offer itself.
        (ONE_FILE_LINK, ""),
    ]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("variant", choices=["probe", "one-file"])
    parser.add_argument("--page-dir", required=True, help="index.html, page.css and page.js")
    parser.add_argument("--program", required=True,
                        help="probe: the probe's script as the page names it; one-file: the "
                             "program built as one script")
    parser.add_argument("output")
    args = parser.parse_args()

    folder = pathlib.Path(args.page_dir)
    try:
        html = (folder / "index.html").read_text(encoding="utf-8")
        if args.variant == "probe":
            html = edited(html, probe_edits(args.program))
        else:
            html = edited(html, one_file_edits(folder, args.program))
        output = pathlib.Path(args.output)
        output.parent.mkdir(parents=True, exist_ok=True)
        output.write_text(html, encoding="utf-8")
    except (OSError, PageError) as error:
        print(f"page_variants: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
