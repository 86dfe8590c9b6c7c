#!/usr/bin/env python3
"""Checks how the repository's Python finds its modules: the shared harness (tests/harness, the
package "harness") is found through PYTHONPATH, which the tests' CMake files and the scripts
set, so no file edits sys.path; and the tools, the benchmarks and the harness itself import
from the harness or from nothing of tests/, never a test's own module (a test may change or go
at any time, and a tool that reached into it would break with it).

Prints each finding as path:line: what, and ends with code 1 when there is one.

Run: python3 tools/python_imports.py [--root <checkout>] [--quiet]"""

import argparse
import ast
import os
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

# Folders that are no part of the sources: builds, npm's installs, version control.
SKIPPED_FOLDERS = ("build", "node_modules")

# The folders whose files must not import a test's module.
NO_TEST_IMPORTS = ("tools", "bench", os.path.join("tests", "harness"))


def python_files(root):
    """The repository's Python files, as paths relative to root."""
    found = []
    for folder, folders, files in os.walk(root):
        folders[:] = sorted(f for f in folders if not f.startswith(".") and
                            not f.startswith(SKIPPED_FOLDERS))
        found += [os.path.relpath(os.path.join(folder, f), root) for f in sorted(files)
                  if f.endswith(".py")]
    return found


def test_module_names(root, files):
    """The names under which a test's module could be imported: each Python file of tests/
    outside the harness, by its own name, and the folders of tests/ (window, browser, ...),
    which a tool could import as packages."""
    names = {"tests"}
    for path in files:
        parts = path.split(os.sep)
        if parts[0] != "tests" or parts[1:2] == ["harness"]:
            continue
        names.add(os.path.splitext(parts[-1])[0])
        if len(parts) > 2:
            names.add(parts[1])
    return names


def is_sys_path(node):
    """Whether node is the expression sys.path."""
    return (isinstance(node, ast.Attribute) and node.attr == "path" and
            isinstance(node.value, ast.Name) and node.value.id == "sys")


def sys_path_edits(tree):
    """(line, what) for each place that changes the module search path."""
    found = []
    for node in ast.walk(tree):
        if isinstance(node, ast.Call):
            function = node.func
            if isinstance(function, ast.Attribute) and is_sys_path(function.value):
                found.append((node.lineno, f"sys.path.{function.attr}(...)"))
            elif (isinstance(function, ast.Attribute) and function.attr == "addsitedir" and
                  isinstance(function.value, ast.Name) and function.value.id == "site"):
                found.append((node.lineno, "site.addsitedir(...)"))
        elif isinstance(node, (ast.Assign, ast.AugAssign, ast.AnnAssign, ast.Delete)):
            targets = (node.targets if isinstance(node, (ast.Assign, ast.Delete))
                       else [node.target])
            for target in targets:
                inner = target.value if isinstance(target, ast.Subscript) else target
                if is_sys_path(inner):
                    found.append((node.lineno, "an assignment to sys.path"))
        elif isinstance(node, ast.ImportFrom) and node.module == "sys" and \
                any(alias.name == "path" for alias in node.names):
            found.append((node.lineno, "from sys import path"))
    return found


def imported_modules(tree):
    """(line, module name) for each absolute import, importlib.import_module of a literal
    name included."""
    found = []
    for node in ast.walk(tree):
        if isinstance(node, ast.Import):
            found += [(node.lineno, alias.name) for alias in node.names]
        elif isinstance(node, ast.ImportFrom) and node.level == 0 and node.module:
            found.append((node.lineno, node.module))
        elif (isinstance(node, ast.Call) and isinstance(node.func, ast.Attribute) and
              node.func.attr == "import_module" and node.args and
              isinstance(node.args[0], ast.Constant) and isinstance(node.args[0].value, str)):
            found.append((node.lineno, node.args[0].value))
    return found


def check_source(path, source, test_modules):
    """The findings (line, message) of one file, path relative to the checkout."""
    try:
        tree = ast.parse(source, filename=path)
    except SyntaxError as error:
        return [(error.lineno or 0, f"not Python: {error.msg}")]
    findings = [(line, f"{what}: the harness is found through PYTHONPATH (tests/python_tests"
                       ".cmake, scripts/test), not by editing the search path")
                for line, what in sys_path_edits(tree)]
    if path.startswith(tuple(folder + os.sep for folder in NO_TEST_IMPORTS)):
        for line, module in imported_modules(tree):
            if module.split(".")[0] in test_modules:
                findings.append((line, f"imports {module!r}, a test's module: use harness "
                                       "or move what is shared into tests/harness"))
    return sorted(findings)


def check(root):
    files = python_files(root)
    test_modules = test_module_names(root, files)
    findings = []
    for path in files:
        with open(os.path.join(root, path), encoding="utf-8") as f:
            source = f.read()
        findings += [(path, line, message)
                     for line, message in check_source(path, source, test_modules)]
    return files, findings


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", default=ROOT)
    parser.add_argument("--quiet", action="store_true", help="print only the findings")
    args = parser.parse_args()
    files, findings = check(args.root)
    for path, line, message in findings:
        print(f"{path}:{line}: {message}")
    if not args.quiet:
        print(f"{len(files)} Python files, {len(findings)} findings")
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
