"""The Debian package on this machine: scripts/package builds it, lintian finds no error in it,
it upgrades an older version, `trajectory` on the PATH and the menu entry's Exec line both
start the installed program under Xvfb and a close ends it with 0, and `apt-get remove` leaves
no file of it behind. Installs system-wide, so only CI and scripts/test run it; it removes the
package again whatever happens, and refuses to run while the package is already installed."""

import argparse
import os
import shlex
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ left in the checkout's tests/harness
from harness.xsession import Running, XSession, close_and_wait

parser = argparse.ArgumentParser()
parser.add_argument("--build-dir", required=True)
parser.add_argument("--app-id", required=True)
args = parser.parse_args()
ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
PACKAGE = "trajectory"
PROGRAM = "/usr/bin/trajectory"
MENU_ENTRY = f"/usr/share/applications/{args.app_id}.desktop"
APT = ["env", "DEBIAN_FRONTEND=noninteractive", "apt-get", "-y", "-q"]
if os.geteuid() != 0:
    APT = ["sudo"] + APT

# Lintian tags allowed to remain, each with the reason. None remain today; a new one is added
# here only with its reason, and the README's Install section names it too.
ACCEPTED_LINTIAN_TAGS = {}
results = []


def check(name, function):
    try:
        function()
        results.append((name, None))
        print(f"PASS {name}", flush=True)
        return True
    except Exception as error:
        results.append((name, error))
        print(f"FAIL {name}: {error}", flush=True)
        return False


def run(argv, timeout=300, **kwargs):
    return subprocess.run(argv, capture_output=True, text=True, timeout=timeout, **kwargs)


def apt(*arguments):
    result = run(APT + list(arguments), timeout=600)
    assert result.returncode == 0, f"apt-get {' '.join(arguments)}: {result.stderr}"


def package_status():
    """(status, version) of the package in dpkg's database; status "" when dpkg knows none."""
    result = run(["dpkg-query", "-W", "-f=${db:Status-Status} ${Version}", PACKAGE])
    if result.returncode != 0:
        return "", ""
    status, _, version = result.stdout.partition(" ")
    return status, version


def installed_files():
    result = run(["dpkg", "-L", PACKAGE])
    assert result.returncode == 0, result.stderr
    return [line for line in result.stdout.splitlines() if line not in ("", "/.")]


def deb_field(deb, field):
    return run(["dpkg-deb", "-f", deb, field]).stdout.strip()


def deb_paths(deb):
    """The paths a .deb holds, as dpkg -L lists them."""
    result = subprocess.run(f"dpkg-deb --fsys-tarfile {shlex.quote(deb)} | tar -t",
                            shell=True, capture_output=True, text=True, check=True)
    return sorted({"/" + line.lstrip("./").rstrip("/") for line in result.stdout.splitlines()
                   if line.strip("./")})


tmp = tempfile.mkdtemp(prefix="trajectory-package-")
os.chmod(tmp, 0o755)  # apt's download user reads the .deb files from here
deb = None


def package_builds():
    global deb
    result = run([os.path.join(ROOT, "scripts", "package")], timeout=1500)
    assert result.returncode == 0, result.stdout + result.stderr
    deb = result.stdout.strip().splitlines()[-1]
    assert deb.endswith(".deb") and os.path.isfile(deb), f"no .deb at {deb!r}"
    print(f"package: {deb}", flush=True)
    for field in ("Maintainer", "Description", "Version", "Depends"):
        assert deb_field(deb, field), f"the package has no {field}"


def lintian_finds_no_error():
    result = run(["lintian", "--info", "--display-info", "--pedantic", deb], timeout=600)
    findings = [line for line in result.stdout.splitlines() if line[:2] in ("E:", "W:", "I:",
                                                                           "P:", "X:")]
    for line in findings:
        print(f"  lintian: {line}", flush=True)
    unexpected = []
    for line in findings:
        tag = line.split(": ")[2].split(" ")[0] if line.count(": ") >= 2 else line
        if line[:2] in ("E:", "W:") and tag not in ACCEPTED_LINTIAN_TAGS:
            unexpected.append(line)
    # 0: no error tag, 2: error tags (listed above), 1: lintian itself failed.
    assert result.returncode in (0, 2), f"lintian did not run: {result.stderr}"
    assert not unexpected, f"lintian errors or warnings: {unexpected}"


def older_package():
    """The package as an older version that also held a file the new one has dropped."""
    tree = os.path.join(tmp, "older")
    subprocess.run(["dpkg-deb", "-R", deb, tree], check=True)
    control = os.path.join(tree, "DEBIAN", "control")
    with open(control) as f:
        text = f.read()
    version = deb_field(deb, "Version")
    with open(control, "w") as f:
        f.write(text.replace(f"Version: {version}\n", f"Version: {version}~older\n"))
    dropped = "usr/share/doc/trajectory/NEWS"
    with open(os.path.join(tree, dropped), "w") as f:
        f.write("A file of the older version only.\n")
    os.chmod(os.path.join(tree, dropped), 0o644)
    older = os.path.join(tmp, "trajectory_older.deb")
    subprocess.run(["dpkg-deb", "--root-owner-group", "-b", tree, older], check=True,
                   capture_output=True)
    return older, f"{version}~older", "/" + dropped


def upgrades_an_older_version():
    older, older_version, dropped = older_package()
    apt("install", "--no-install-recommends", older)
    assert package_status() == ("installed", older_version), package_status()
    assert os.path.exists(dropped)
    apt("install", "--no-install-recommends", deb)
    version = deb_field(deb, "Version")
    assert package_status() == ("installed", version), package_status()
    assert not os.path.exists(dropped), f"{dropped} of the older version is still there"
    listed, packed = sorted(installed_files()), deb_paths(deb)
    assert listed == packed, f"dpkg -L lists {listed}, the package holds {packed}"


def start_and_close(argv):
    with XSession() as x:
        with Running(x, argv) as proc:
            window = x.wait_for_window("Untitled")
            executable = os.readlink(f"/proc/{proc.pid}/exe")
            assert executable == PROGRAM, f"{argv} runs {executable}, not {PROGRAM}"
            code, took = close_and_wait(x, proc, window, timeout=10)
            assert code == 0, f"exit code {code} after the close"


def trajectory_on_the_path_opens_and_closes():
    found = shutil.which(PACKAGE)
    assert found == PROGRAM, f"trajectory on the PATH is {found}, not {PROGRAM}"
    start_and_close([PACKAGE])


def menu_entry_runs_the_same_program():
    exec_line = None
    with open(MENU_ENTRY, encoding="utf-8") as f:
        for line in f:
            if line.startswith("Exec="):
                exec_line = line[len("Exec="):].strip()
    assert exec_line, f"{MENU_ENTRY} has no Exec line"
    # Field codes (%f, %u, ...) stand for files the menu hands over; there are none here.
    argv = [word for word in shlex.split(exec_line) if not word.startswith("%")]
    start_and_close(argv)


removed_paths = []


def remove_leaves_nothing_behind():
    before = installed_files()
    apt("remove", PACKAGE)
    status, _ = package_status()
    assert status in ("", "not-installed"), f"dpkg still knows the package as {status!r}"
    assert run(["dpkg", "-L", PACKAGE]).returncode != 0, "dpkg -L still lists files"
    left = []
    for path in before:
        if os.path.isdir(path) and not os.path.islink(path):
            # A folder stays only while another package owns it too.
            if run(["dpkg-query", "-S", path]).returncode != 0:
                left.append(path)
        elif os.path.lexists(path):
            left.append(path)
    assert not left, f"left behind: {left}"


def clean_up():
    status, _ = package_status()
    if status not in ("", "not-installed"):
        print(f"cleaning up: purging {PACKAGE} ({status})", flush=True)
        subprocess.run(APT + ["purge", PACKAGE], capture_output=True, timeout=600)
    shutil.rmtree(tmp, ignore_errors=True)


status, version = package_status()
if status not in ("", "not-installed"):
    print(f"FAIL {PACKAGE} {version} is already installed ({status}); this test would replace "
          f"it. Remove it first: apt-get remove {PACKAGE}")
    print("0 passed, 1 failed")
    sys.exit(1)
try:
    if check("scripts/package builds the .deb", package_builds):
        check("lintian finds no error", lintian_finds_no_error)
        if check("apt-get install upgrades an older version", upgrades_an_older_version):
            check("trajectory on the PATH opens its window; a close ends it with 0",
                  trajectory_on_the_path_opens_and_closes)
            check("the menu entry's Exec line runs the same program",
                  menu_entry_runs_the_same_program)
            check("apt-get remove leaves no file of the package behind",
                  remove_leaves_nothing_behind)
finally:
    clean_up()

failed = sum(1 for _, error in results if error)
print(f"{len(results) - failed} passed, {failed} failed")
sys.exit(1 if failed else 0)
