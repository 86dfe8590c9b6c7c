"""`cmake --install` into a temporary prefix: exactly the listed files with the usual
permissions, a menu entry, metainfo file and manual page that their checkers pass, the icons
that packaging/icons/draw_icon.py draws (and the committed larger ones the page uses), and an
install without write access that stops before it copies anything."""

import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

parser = argparse.ArgumentParser()
parser.add_argument("--build-dir", required=True)
parser.add_argument("--app-id", required=True)
args = parser.parse_args()
ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
APP_ID = args.app_id
NOBODY = 65534

# Every file `cmake --install` puts under the prefix; nothing more, nothing less.
EXPECTED_FILES = {
    "bin/trajectory": 0o755,
    f"share/applications/{APP_ID}.desktop": 0o644,
    f"share/icons/hicolor/scalable/apps/{APP_ID}.svg": 0o644,
    f"share/icons/hicolor/48x48/apps/{APP_ID}.png": 0o644,
    f"share/metainfo/{APP_ID}.metainfo.xml": 0o644,
    "share/man/man6/trajectory.6.gz": 0o644,
    "share/doc/trajectory/copyright": 0o644,
    "share/doc/trajectory/changelog.gz": 0o644,
}
results = []


class Skip(Exception):
    """A case this machine cannot run; it is reported, and counts neither way."""


def check(name, function):
    try:
        function()
        results.append((name, None))
        print(f"PASS {name}", flush=True)
    except Skip as reason:
        print(f"SKIP {name}: {reason}", flush=True)
    except Exception as error:
        results.append((name, error))
        print(f"FAIL {name}: {error}", flush=True)


def run(argv, timeout=120, **kwargs):
    return subprocess.run(argv, capture_output=True, text=True, timeout=timeout, **kwargs)


def install(prefix, as_user=None, **kwargs):
    argv = ["cmake", "--install", os.path.abspath(args.build_dir), "--prefix", prefix]
    if as_user is not None:
        argv = ["setpriv", f"--reuid={as_user}", f"--regid={as_user}", "--clear-groups"] + argv
    return run(argv, **kwargs)


def files_under(prefix):
    found = {}
    for folder, folders, files in os.walk(prefix):
        for name in folders:
            mode = os.stat(os.path.join(folder, name)).st_mode & 0o7777
            assert mode == 0o755, f"folder {os.path.join(folder, name)} has mode {mode:o}"
        for name in files:
            path = os.path.join(folder, name)
            found[os.path.relpath(path, prefix)] = os.stat(path).st_mode & 0o7777
    return found


tmp = tempfile.mkdtemp(prefix="trajectory-install-")
os.chmod(tmp, 0o755)
prefix = os.path.join(tmp, "prefix")


def installs_exactly_the_listed_files():
    result = install(prefix)
    assert result.returncode == 0, result.stdout + result.stderr
    found = files_under(prefix)
    missing = sorted(set(EXPECTED_FILES) - set(found))
    extra = sorted(set(found) - set(EXPECTED_FILES))
    assert not missing and not extra, f"missing {missing}, not listed {extra}"
    modes = {path: f"{mode:o}" for path, mode in found.items() if mode != EXPECTED_FILES[path]}
    assert not modes, f"unexpected modes {modes}"


def a_relative_prefix_installs_below_the_current_folder():
    # The write-access check once walked up a relative path for ever.
    here = os.path.join(tmp, "here")
    os.mkdir(here)
    try:
        result = install(os.path.join("relative", "prefix"), cwd=here, timeout=30)
    except subprocess.TimeoutExpired:
        raise AssertionError("cmake --install with a relative prefix did not end in 30 s")
    assert result.returncode == 0, result.stdout + result.stderr
    found = files_under(os.path.join(here, "relative", "prefix"))
    assert set(found) == set(EXPECTED_FILES), sorted(set(found) ^ set(EXPECTED_FILES))


def desktop_entry(path):
    entry = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            key, separator, value = line.rstrip("\n").partition("=")
            if separator:
                entry[key] = value
    return entry


def menu_entry_passes_desktop_file_validate():
    path = os.path.join(prefix, f"share/applications/{APP_ID}.desktop")
    result = run(["desktop-file-validate", path])
    assert result.returncode == 0, result.stdout + result.stderr
    # A hint that Education and Science are both main categories is no error: the menu entry
    # names both on purpose.
    problems = [line for line in result.stdout.splitlines() if ": hint: " not in line]
    assert not problems, problems
    entry = desktop_entry(path)
    wanted = {"Type": "Application", "Name": "Trajectory", "Exec": "trajectory",
              "Icon": APP_ID, "Terminal": "false",
              "Categories": "Education;Science;Physics;"}
    wrong = {key: entry.get(key) for key, value in wanted.items() if entry.get(key) != value}
    assert not wrong, f"unexpected values {wrong}"
    assert entry.get("Comment") and entry.get("Comment[de]"), "an English and a German Comment"


def metainfo_passes_appstreamcli():
    path = os.path.join(prefix, f"share/metainfo/{APP_ID}.metainfo.xml")
    result = run(["appstreamcli", "validate", "--no-net", path])
    assert result.returncode == 0, result.stdout + result.stderr
    component = ElementTree.parse(path).getroot()
    assert component.findtext("id") == APP_ID
    assert component.find("launchable").text == f"{APP_ID}.desktop"
    image = component.find("screenshots/screenshot/image")
    assert image is not None and image.text.startswith("https://"), "a screenshot reference"


def manual_page_renders_without_warnings():
    path = os.path.join(prefix, "share/man/man6/trajectory.6.gz")
    for width in ("50", "80", "120"):
        result = run(["man", "--warnings", "-l", path], env=dict(os.environ, MANWIDTH=width))
        assert result.returncode == 0 and not result.stderr, f"width {width}: {result.stderr}"
        for heading in ("NAME", "SYNOPSIS", "DESCRIPTION", "KEYS", "EXIT STATUS",
                        "ENVIRONMENT"):
            assert f"\n{heading}\n" in result.stdout, f"no section {heading}"
        for words in ("Alt+Enter", "Ctrl+Break", "DISPLAY", "640×480"):
            assert words in result.stdout, f"the page does not mention {words}"
        # The program's own texts stand whole on one line at any width: never hyphenated,
        # broken or stretched by justification.
        for text in ("“startbereit ? <Eingabetaste>”", "(Gegenwärtiger Abschusswinkel)",
                     "“Press any key to continue”"):
            assert text in result.stdout, f"width {width}: {text} is not shown whole"


def icons_are_the_drawn_ones():
    drawn = os.path.join(tmp, "drawn")
    os.mkdir(drawn)
    subprocess.run([sys.executable, os.path.join(ROOT, "packaging", "icons", "draw_icon.py"),
                    drawn], check=True, timeout=120)
    for name, installed in (
            ("trajectory.svg", f"share/icons/hicolor/scalable/apps/{APP_ID}.svg"),
            ("trajectory-48.png", f"share/icons/hicolor/48x48/apps/{APP_ID}.png")):
        with open(os.path.join(drawn, name), "rb") as f:
            expected = f.read()
        with open(os.path.join(prefix, installed), "rb") as f:
            assert f.read() == expected, f"{installed} is not draw_icon.py's {name}"
    with open(os.path.join(prefix, f"share/icons/hicolor/48x48/apps/{APP_ID}.png"), "rb") as f:
        header = f.read(24)
    assert header[:8] == b"\x89PNG\r\n\x1a\n" and struct.unpack(">II", header[16:24]) == (48, 48)
    svg = ElementTree.parse(os.path.join(prefix,
                                         f"share/icons/hicolor/scalable/apps/{APP_ID}.svg"))
    assert svg.getroot().tag == "{http://www.w3.org/2000/svg}svg"
    # The page's manifest names the larger ones, which the page's build copies from the
    # committed files.
    for size in (192, 512):
        name = f"trajectory-{size}.png"
        with open(os.path.join(drawn, name), "rb") as f:
            expected = f.read()
        with open(os.path.join(ROOT, "packaging", "icons", name), "rb") as f:
            assert f.read() == expected, f"packaging/icons/{name} is not draw_icon.py's"
        assert struct.unpack(">II", expected[16:24]) == (size, size), f"{name}: not {size} px"


def words(text):
    """CMake wraps its messages: the text with every run of white space made one space."""
    return " ".join(text.split())


def denied_install(prefix_without_access, setup):
    """Installs as a user without write access somewhere under the prefix; returns the result."""
    os.makedirs(prefix_without_access)
    user = NOBODY if os.geteuid() == 0 else None
    if user is not None:
        # root writes everywhere, so the install runs as nobody, who must be able to read
        # the build and the checkout (not so in a checkout under a private home folder).
        readable = run(["setpriv", f"--reuid={user}", f"--regid={user}", "--clear-groups",
                        "test", "-r", os.path.join(args.build_dir, "cmake_install.cmake"),
                        "-a", "-r", os.path.join(ROOT, "packaging", "check_write_access.cmake")])
        if readable.returncode != 0:
            raise Skip(f"user nobody cannot read {args.build_dir} or {ROOT}")
    setup(prefix_without_access, user)
    return install(prefix_without_access, as_user=user)


def no_write_access_to_the_prefix_installs_nothing():
    def read_only_prefix(path, user):
        os.chmod(path, 0o555)

    target = os.path.join(tmp, "read-only")
    result = denied_install(target, read_only_prefix)
    assert result.returncode != 0, "the install succeeded"
    assert f"No write access to {target}: nothing was installed" in words(result.stderr), (
        result.stderr)
    assert os.listdir(target) == [], os.listdir(target)


def no_write_access_to_share_installs_not_even_bin():
    def read_only_share(path, user):
        os.mkdir(os.path.join(path, "share"), 0o555)
        os.chmod(os.path.join(path, "share"), 0o555)
        if user is not None:
            os.chown(path, user, user)

    target = os.path.join(tmp, "read-only-share")
    result = denied_install(target, read_only_share)
    assert result.returncode != 0, "the install succeeded"
    assert f"No write access to {target}/share: nothing was installed" in words(
        result.stderr), result.stderr
    assert sorted(os.listdir(target)) == ["share"], os.listdir(target)


try:
    check("cmake --install puts exactly the listed files", installs_exactly_the_listed_files)
    check("a relative prefix installs below the current folder",
          a_relative_prefix_installs_below_the_current_folder)
    check("the menu entry passes desktop-file-validate", menu_entry_passes_desktop_file_validate)
    check("the metainfo file passes appstreamcli validate", metainfo_passes_appstreamcli)
    check("the manual page renders without warnings", manual_page_renders_without_warnings)
    check("the icons are draw_icon.py's", icons_are_the_drawn_ones)
    check("no write access to the prefix: a clear message, nothing installed",
          no_write_access_to_the_prefix_installs_nothing)
    check("no write access to share/: a clear message, not even bin/ installed",
          no_write_access_to_share_installs_not_even_bin)
finally:
    shutil.rmtree(tmp, ignore_errors=True)

failed = sum(1 for _, error in results if error)
print(f"{len(results) - failed} passed, {failed} failed")
sys.exit(1 if failed else 0)
