// A test program for the window tests of partial presentation (test_damage.py). It starts
// exactly like the demonstration (same start-up, threads, window and event loop) and animates
// like it: a light-red marker of radius 1 flies along parabolas in a world window, leaving a
// white dotted trail, one step per millisecond; between flights a text row changes. It stops
// changing its page at moments its seed chooses, so that a test can compare the settled window
// with the page each time. Now and then a burst changes more: the page cleared and drawn
// again, or a switch to screen mode 9 (640 x 350, another size) whose background colour is set
// through the palette as the marker flies.
//
//   animation_probe <page file> <seed> [toolkit arguments]
//
// After each burst the page, converted through its palette, is written to <page file> as raw
// RGB bytes and "still <n> <width> <height>" printed. Commands on standard input, one a line:
//   go [n] the next burst, or the next n bursts one after the other before the next stop
//   paint  another thread paints a block into the page on screen (the script is meant to be
//          held by Pause then), writes the page to the file and prints "painted"
// Every burst is a run of statements, so Pause holds the script at its next statement check.
#include "runtime/base/delay.h"
#include "runtime/base/display_flags.h"
#include "runtime/base/statement.h"
#include "runtime/control/startup.h"
#include "runtime/platform/platform_linux.h"
#include "runtime/screen/screen.h"
#include "runtime/text/locate.h"
#include "runtime/text/print.h"
#include "runtime/window/window_startup.h"
#include "tests/window/page_file.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

struct Probe {
    std::string page_path;
    std::mt19937 random;
    std::atomic<int> bursts{1};  // stdin reader -> script: bursts to run before the next stop
    int stills = 0;
    int mode = 0;
    // The flight: world position, velocity and step count of the marker.
    double x = 0, y = 0, vx = 0, vy = 0;
    int step = 0;
    int angle = 5;
};
Probe probe;

int pick(int below) { return static_cast<int>(probe.random() % static_cast<unsigned>(below)); }

// One statement, as the script wraps each of its own.
template <typename Body> void statement(Body body)
{
    statement_begin(1, 1);
    body();
    statement_end(1);
}

void new_flight()
{
    probe.angle = 5 + pick(17) * 5;
    const double radians = probe.angle * 0.017453293;
    probe.x = 0;
    probe.y = 0;
    probe.vx = 71 * std::cos(radians);
    probe.vy = 71 * std::sin(radians);
    probe.step = 0;
}

// The screen of a burst: mode 12 with the demonstration's world window and axes, or mode 9.
void set_up_screen(int mode)
{
    statement([mode] {
        set_screen_mode(mode, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
        set_world_window(-20, -20, 526, 320, WORLD_COORDINATES);
        draw_line(0, 260, 0, 0, 15, LINE_KIND_LINE, 0, LINE_START | LINE_COLOUR);
        draw_line(0, 0, 526, 0, 15, LINE_KIND_LINE, 0, LINE_START | LINE_COLOUR);
        print_text(" Partial presentation probe", 1);
    });
    probe.mode = mode;
    new_flight();
}

void announce_angle()
{
    statement([] {
        locate_cursor(4, 20, 0, 0, 0, LOCATE_ROW | LOCATE_COLUMN);
        const std::string text = "Abschusswinkel: " + std::to_string(probe.angle) + " Grad  ";
        print_text(ByteString(std::string_view(text)), 0);
    });
}

// One step of the flight, as the demonstration makes it: the marker erased, a trail point,
// the marker drawn further on, a pause of 1 ms.
void flight_step()
{
    statement([] {
        draw_circle(probe.x, probe.y, 1, 0, 0, 0, 0, CIRCLE_COLOUR);
        if (probe.step % 4 == 0)
            set_pixel(static_cast<float>(probe.x), static_cast<float>(probe.y), 15, PIXEL_COLOUR);
        const double t = ++probe.step * 0.0041 * 4;
        probe.x = probe.vx * t;
        probe.y = probe.vy * t - 4.905 * t * t;
        draw_circle(probe.x, probe.y, 1, 12, 0, 0, 0, CIRCLE_COLOUR);
        delay_seconds(0.001);
    });
    if (probe.y < 0 || probe.x > 526) {
        new_flight();
        announce_angle();
    }
}

void burst()
{
    const int kind = pick(100);
    if (kind < 8 && probe.mode == 12) {
        set_up_screen(9);
    } else if (probe.mode != 12 && kind >= 8) {
        set_up_screen(12);
    } else if (kind < 14) {
        statement([] { clear_screen(0, 0, 0); });
        set_up_screen(probe.mode);
    } else if (kind < 40) {
        announce_angle();
    }
    const int steps = 20 + pick(400);
    for (int i = 0; i < steps; ++i) {
        flight_step();
        // In mode 9 the background colour is a palette entry: the palette changes in flight.
        if (probe.mode == 9 && i % 60 == 59)
            statement([] { set_color(15, pick(64), 0, COLOR_FOREGROUND | COLOR_BACKGROUND); });
    }
}

[[noreturn]] void animate()
{
    set_up_screen(12);
    for (;;) {
        burst();
        if (probe.bursts.fetch_sub(1) > 1) continue;
        // The page stands still: written, announced, and held until the test says go.
        write_page_as_rgb(probe.page_path);
        const Image& page = *current_pages.display_image.load();
        std::printf("still %d %d %d\n", ++probe.stills, page.width, page.height);
        std::fflush(stdout);
        while (probe.bursts.load() <= 0)
            statement([] { delay_seconds(0.01); });
    }
}

// A block painted into the page on screen from this thread, while Pause holds the script: the
// picture drawn meanwhile must be shown once the pause ends.
void paint()
{
    const Image& page = *current_pages.display_image.load();
    for (int y = 100; y < 140 && y < page.height; ++y)
        std::memset(page.pixels + size_t(y) * page.width + 300, 4, 40);
    note_display_change();
    write_page_as_rgb(probe.page_path);
    std::printf("painted\n");
    std::fflush(stdout);
}

void read_commands()
{
    for (std::string line; std::getline(std::cin, line);) {
        if (line.rfind("go", 0) == 0)
            probe.bursts = line.size() > 3 ? std::stoi(line.substr(3)) : 1;
        if (line == "paint") paint();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fputs("usage: animation_probe <page file> <seed> [toolkit arguments]\n", stderr);
        return 2;
    }
    probe.page_path = argv[1];
    probe.random.seed(static_cast<unsigned>(std::stoul(argv[2])));
    std::vector<char*> toolkit_args = {argv[0]};
    for (int i = 3; i < argc; ++i)
        toolkit_args.push_back(argv[i]);
    int toolkit_argc = static_cast<int>(toolkit_args.size());
    toolkit_args.push_back(nullptr);

    platform::prepare_process();
    prepare_runtime();
    prepare_window_environment();
    std::thread(read_commands).detach();
    start_program_threads(animate);
    run_window(toolkit_argc, toolkit_args.data());
}
