// tests/browser/error_probe.cpp -- the page's platform and window layer around a script of
// four statements that asks the page's dialogs: a notice ("Alert", OK), then an error that the
// statement check reports (error 5 at line 2, Yes and No), then, when continued, screen mode 12
// (the canvas becomes 640 x 480) and the final prompt. Built by the web preset
// (tests/browser/test_dialogs.py loads it).
#include "runtime/base/errors.h"
#include "runtime/base/statement.h"
#include "runtime/control/program_end.h"
#include "runtime/screen/screen.h"
#include "tests/browser/probe_start.h"

namespace {

[[noreturn]] void ask()
{
    statement_begin(1, 1);
    show_alert("A notice from the probe");
    statement_end(1);

    statement_begin(2, 2);
    set_color(99, 0, 0, COLOR_FOREGROUND);  // no such colour on the text screen: error 5
    statement_end(2);

    statement_begin(3, 3);
    set_screen_mode(12, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
    statement_end(3);

    statement_begin(4, 4);
    end_program();
}

}  // namespace

int main()
{
    start_probe(ask);
    return 0;
}
