# Adds a test run by a Python script: add_python_test(<name> <command>...). Every such test
# finds the harness the tests, tools and benchmarks share (tests/harness, the package
# "harness") through PYTHONPATH, set here and nowhere else, and leaves no bytecode behind in
# the checkout. Whatever the script starts (tools/record.py, say) inherits both.
include_guard(GLOBAL)

function(add_python_test name)
    add_test(NAME ${name} COMMAND ${ARGN})
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
                 "PYTHONPATH=${PROJECT_SOURCE_DIR}/tests" "PYTHONDONTWRITEBYTECODE=1")
endfunction()
