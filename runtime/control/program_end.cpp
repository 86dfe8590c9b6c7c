#include "runtime/control/program_end.h"

#include "runtime/base/display_flags.h"
#include "runtime/base/errors.h"
#include "runtime/base/flags.h"
#include "runtime/base/statement.h"
#include "runtime/input/keyboard.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/screen.h"
#include "runtime/text/print.h"

void end_program()
{
    // The prompt goes to the page the user sees, whatever page the script drew on.
    set_write_image(get_display_image());
    if (current_pages.write_image != nullptr) {
        const int last_row = image_rows(*current_pages.write_image);
        set_text_region(last_row, last_row, 1);
        print_text(ByteString(), 1);  // scrolls the one-row region: the row is blank
        print_text("Press any key to continue", 0);
    }

    // Keys typed during the run must not end the program: only a key pressed after the
    // prompt was shown counts.
    while (!read_key_text().empty())
        platform::sleep_ms(0);

    display_flags.auto_display = AutoDisplay::ON;
    for (;;) {
        // A poll finds nothing until a key arrives or the exit begins, and both wake this
        // wait: an idle prompt sleeps through it instead of waking ten times a second. The
        // poll's own 100 ms follow, so a key is still taken one poll after it came.
        const uint32_t seen = key_arrivals();
        if (keys_waiting() == 0 && !control_flags.exit_requested)
            wait_for_key_arrival(seen, KEY_WAIT_SAFETY_MS);
        platform::sleep_ms(100);
        if (control_flags.exit_requested) park_program_thread();
        if (!read_key_text().empty()) break;
    }
    request_program_end(EndRequest::STOP);
    park_program_thread();
}
