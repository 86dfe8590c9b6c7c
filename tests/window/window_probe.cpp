// A test program that starts exactly like the demonstration (same start-up, threads, window
// and event loop) but runs a small script chosen by its first argument, so the window tests
// can look at one behaviour at a time. The remaining arguments go to the toolkit.
//   idle              the start-up text screen, untouched
//   mode12            switches to mode 12 and waits
//   picture <file>    draws a test picture in mode 12 and writes the page, converted through
//                     its palette, as raw RGB bytes to <file>
//   keys              prints every entry of the key buffer as "key <character> <scan>" in
//                     hexadecimal, one line each
//   error             raises error 5 in mode 12, so the "Unhandled Error #5" box opens; once the
//                     window has been asked to close, a second thread paints the page red
//   fullscreen-error  the same, after switching the window to full screen
//   typing <file>     the test picture of "picture", then every character key typed is printed
//                     after its text; the page is written to <file> at the start and after each
//                     key, and "page <keys so far>" printed once it is there
//   final             a few drawings in mode 12, then the program's own end: "Press any key to
//                     continue" and a key ends it; prints "final" just before
#include "runtime/base/delay.h"
#include "runtime/base/statement.h"
#include "runtime/control/program_end.h"
#include "runtime/control/startup.h"
#include "runtime/platform/platform_linux.h"
#include "runtime/screen/screen.h"
#include "runtime/text/print.h"
#include "runtime/window/window_startup.h"
#include "tests/window/page_file.h"

#include "runtime/base/display_flags.h"
#include "runtime/base/flags.h"
#include "runtime/input/key_buffer.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string picture_path;

[[noreturn]] void wait_for_the_end()
{
    for (;;) {
        statement_begin(1, 1);
        delay_seconds(0.05);
        statement_end(1);
    }
}

[[noreturn]] void idle_script() { wait_for_the_end(); }

[[noreturn]] void mode12_script()
{
    set_screen_mode(12, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
    wait_for_the_end();
}

void draw_test_picture()
{
    set_screen_mode(12, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
    // Sixteen vertical bands of the sixteen colours, a white frame, diagonals, circles and
    // text: every colour and many single-pixel edges, so scaling or filtering would show.
    for (uint32_t colour = 0; colour < 16; ++colour)
        draw_line(static_cast<float>(colour * 40), 0, static_cast<float>(colour * 40 + 39), 479,
                  colour, LINE_KIND_FILLED_BOX, 0, LINE_START | LINE_COLOUR);
    draw_line(0, 0, 639, 479, 15, LINE_KIND_BOX, 0, LINE_START | LINE_COLOUR);
    draw_line(0, 0, 639, 479, 14, LINE_KIND_LINE, 0, LINE_START | LINE_COLOUR);
    draw_line(639, 0, 0, 479, 9, LINE_KIND_LINE, 0xF0F0, LINE_START | LINE_COLOUR | LINE_STYLE);
    for (int r = 10; r < 200; r += 37)
        draw_circle(320, 240, r, static_cast<uint32_t>(r % 16), 0, 0, 0, CIRCLE_COLOUR);
    set_text_region(0, 0, 0);
    print_text("Test picture: 0123456789 \xF8\x84 ABCDEFGHIJKLMNOPQRSTUVWXYZ", 1);
}

[[noreturn]] void picture_script()
{
    draw_test_picture();
    write_page_as_rgb(picture_path);
    wait_for_the_end();
}

// The page is written before "page <n>" is printed, so the file a test reads after that line
// is the page the window must show.
void report_page(int keys)
{
    write_page_as_rgb(picture_path);
    std::printf("page %d\n", keys);
    std::fflush(stdout);
}

[[noreturn]] void typing_script()
{
    draw_test_picture();
    int keys = 0;
    report_page(keys);
    for (;;) {
        statement_begin(1, 1);
        for (KeyBufferEntry entry{}; key_buffer_pop(&entry);) {
            // Only what a key prints changes the page; keys without a character (Alt+Enter
            // among them, should it ever reach the buffer) are counted all the same.
            if (entry.character >= 0x20 && entry.character < 0x7F) {
                const char text[2] = {static_cast<char>(entry.character), 0};
                print_text(text, 0);
            }
            report_page(++keys);
        }
        delay_seconds(0.01);
        statement_end(1);
    }
}

[[noreturn]] void final_script()
{
    statement_begin(1, 1);
    set_screen_mode(12, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
    draw_line(20, 20, 619, 439, 15, LINE_KIND_BOX, 0, LINE_START | LINE_COLOUR);
    draw_circle(320, 240, 100, 12, 0, 0, 0, CIRCLE_COLOUR);
    print_text("Final prompt", 1);
    statement_end(1);
    std::printf("final\n");
    std::fflush(stdout);
    end_program();
}

[[noreturn]] void keys_script()
{
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        statement_begin(1, 1);
        // Straight from the buffer, so the scan code of a character key is seen as well.
        for (KeyBufferEntry entry{}; key_buffer_pop(&entry);)
            std::printf("key %02x %02x\n", entry.character, entry.scan);
        std::fflush(stdout);
        delay_seconds(0.01);
        statement_end(1);
    }
}

// Paints the visible page red once a close has been asked for: the ProgramThread is blocked
// in the error box then, so only a window that goes on redrawing shows the change.
void paint_after_close()
{
    while (control_flags.close_requests.load() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const Image& page = *current_pages.display_image.load();
    std::memset(page.pixels, 4, size_t{page.width} * page.height);
    std::printf("painted\n");
    std::fflush(stdout);
}

bool full_screen_first = false;

[[noreturn]] void error_script()
{
    statement_begin(1, 1);
    set_screen_mode(12, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
    statement_end(1);
    if (full_screen_first) {
        display_flags.fullscreen_request = FULLSCREEN_STRETCHED;
        while (display_flags.fullscreen_state.load() != FULLSCREEN_STRETCHED)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::thread(paint_after_close).detach();
    std::printf("raising\n");
    std::fflush(stdout);
    statement_begin(2, 2);
    set_screen_mode(99, 0, 0, 0, 0, SCREEN_MODE_GIVEN);  // no such mode: error 5
    statement_end(2);
    std::printf("continued\n");
    std::fflush(stdout);
    wait_for_the_end();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: window_probe idle|mode12|keys|error|fullscreen-error|final|"
                   "picture <file>|typing <file> [toolkit arguments]\n",
                   stderr);
        return 2;
    }
    const std::string scenario = argv[1];
    ScriptBody body = idle_script;
    int used = 2;
    if (scenario == "mode12") {
        body = mode12_script;
    } else if (scenario == "keys") {
        body = keys_script;
    } else if (scenario == "error" || scenario == "fullscreen-error") {
        body = error_script;
        full_screen_first = scenario == "fullscreen-error";
    } else if (scenario == "final") {
        body = final_script;
    } else if ((scenario == "picture" || scenario == "typing") && argc >= 3) {
        body = scenario == "picture" ? picture_script : typing_script;
        picture_path = argv[2];
        used = 3;
    }
    // The toolkit gets the program name and whatever follows the probe's own arguments.
    std::vector<char*> toolkit_args = {argv[0]};
    for (int i = used; i < argc; ++i)
        toolkit_args.push_back(argv[i]);
    int toolkit_argc = static_cast<int>(toolkit_args.size());
    toolkit_args.push_back(nullptr);

    platform::prepare_process();
    prepare_runtime();
    prepare_window_environment();
    start_program_threads(body);
    run_window(toolkit_argc, toolkit_args.data());
}
