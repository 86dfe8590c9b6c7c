"""tools/python_imports.py on a made-up checkout: each case is one file and the findings it
must give (by line), so that the checker is seen to catch what it is there for and to leave
alone what is allowed.

Run: python3 tests/style/test_python_imports.py"""

import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
CHECKER = os.path.join(ROOT, "tools", "python_imports.py")

# The made-up checkout's tests: a harness and two tests' modules a tool must not import.
TREE = {
    "tests/harness/__init__.py": "",
    "tests/harness/xsession.py": "import os\n",
    "tests/window/test_keys.py": "from harness.xsession import XSession\n",
    "tests/browser/helpers.py": "",
}

# (path, source, the lines with findings)
CASES = [
    ("tests/window/test_a.py", "import sys\nsys.path.insert(0, 'x')\n", [2]),
    ("tests/window/test_b.py", "import sys\nsys.path.append('x')\nsys.path[:0] = ['y']\n",
     [2, 3]),
    ("tests/window/test_c.py", "import sys\nsys.path = ['x']\nsys.path += ['y']\n", [2, 3]),
    ("tests/window/test_d.py", "import site\nsite.addsitedir('x')\n", [2]),
    ("tests/window/test_e.py", "from sys import path\n", [1]),
    ("tests/window/test_f.py", "import sys\nprint(sys.path)\nimport helpers\n", []),
    ("tools/a.py", "from harness.xsession import XSession\nimport harness.browser\n", []),
    ("tools/b.py", "import helpers\n", [1]),
    ("tools/c.py", "from test_keys import x\n", [1]),
    ("bench/d.py", "import os\n\ndef f():\n    from browser import helpers\n", [4]),
    ("bench/e.py", "import importlib\nimportlib.import_module('test_keys')\n", [2]),
    ("tests/harness/f.py", "import test_keys\nfrom harness import xsession\n", [1]),
    ("build/web/g.py", "import sys\nsys.path.insert(0, 'x')\n", []),
]


def findings(root):
    """{path: [lines]} of the checker's findings, and its exit code."""
    done = subprocess.run([sys.executable, CHECKER, "--root", root, "--quiet"],
                          capture_output=True, text=True, timeout=60)
    found = {}
    for line in done.stdout.splitlines():
        path, number, _ = line.split(":", 2)
        found.setdefault(path, []).append(int(number))
    return found, done.returncode


def write(root, path, source):
    os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
    with open(os.path.join(root, path), "w") as f:
        f.write(source)


class PythonImports(unittest.TestCase):
    def test_each_case_alone(self):
        for path, source, lines in CASES:
            with self.subTest(path=path), tempfile.TemporaryDirectory() as root:
                for name, text in TREE.items():
                    write(root, name, text)
                write(root, path, source)
                found, code = findings(root)
                self.assertEqual(found.get(path, []), lines)
                self.assertEqual(set(found) - {path}, set())
                self.assertEqual(code, 1 if lines else 0)


if __name__ == "__main__":
    unittest.main()
