"""What the window, browser, packaging and record tests share, and the tools and benchmarks
with them: found through PYTHONPATH (the tests' CMake files and the scripts put tests/ there),
never through edits of sys.path. See tests/README.md for its modules."""
