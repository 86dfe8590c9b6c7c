// tests/browser/headless_pages.cpp -- the whole demonstration on the simulated platform, as the
// browser tests type it ("abc", Enter, and a key at the final prompt), reporting what the page
// in a browser must show. Built for the desktop and, with the page, for WebAssembly (run by
// node): both must print the same lines, the numbers of the same arithmetic.
//
//   headless_pages [--pages DIR] [--match PICTURE...]
//
// Prints, one per line:
//   steps <18 step counts>
//   digest <name> <FNV-1a of the page>   for the headless test's four kept pages
//   match <PICTURE> flight <F> step <S> line <L>   (or "match <PICTURE> none")
// --pages writes title.rgb (the title prompt after "abc", the editor waiting) and final.rgb
// (the final prompt) into DIR: 640 x 480 RGB bytes through the mode-12 palette.
// --match compares each PICTURE (640 x 480 RGB) with the page at the start of every statement
// of the run and reports the first one equal to it, byte for byte.
#include "app/script.h"
#include "runtime/base/flags.h"
#include "runtime/control/startup.h"
#include "runtime/input/key_buffer.h"
#include "runtime/input/keyboard.h"
#include "runtime/platform/simulated_platform.h"
#include "runtime/screen/screen.h"
#include "tests/support/page_digest.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Page = std::vector<uint8_t>;
constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;

Page copy_of_page()
{
    const Image* page = current_pages.display_image.load();
    return Page(page->pixels, page->pixels + page->width * page->height);
}

std::string rgb_of(const Page& page)
{
    const uint32_t* palette = current_pages.display_image.load()->palette;
    std::string rgb;
    rgb.reserve(page.size() * 3);
    for (const uint8_t pixel : page) {
        rgb += static_cast<char>(palette[pixel] >> 16);
        rgb += static_cast<char>(palette[pixel] >> 8);
        rgb += static_cast<char>(palette[pixel]);
    }
    return rgb;
}

// A picture to find among the run's pages: its pixels as palette indices, once the palette
// is known; empty when some colour is in no palette entry (it can then match nothing).
struct Wanted {
    std::string path;
    std::string rgb;
    Page indexed;
    bool converted = false;
    bool found = false;
    int flight = 0, step = 0, line = 0;
};

void convert(Wanted& wanted)
{
    wanted.converted = true;
    if (wanted.rgb.size() != static_cast<size_t>(WIDTH * HEIGHT * 3)) return;
    const uint32_t* palette = current_pages.display_image.load()->palette;
    Page indexed(WIDTH * HEIGHT);
    for (size_t i = 0; i < indexed.size(); ++i) {
        const auto colour =
            static_cast<uint32_t>((static_cast<uint8_t>(wanted.rgb[i * 3]) << 16) |
                                  (static_cast<uint8_t>(wanted.rgb[i * 3 + 1]) << 8) |
                                  static_cast<uint8_t>(wanted.rgb[i * 3 + 2]));
        int index = 0;
        while (index < 16 && (palette[index] & 0xFFFFFFu) != colour)
            ++index;
        if (index == 16) return;
        indexed[i] = static_cast<uint8_t>(index);
    }
    wanted.indexed = std::move(indexed);
}

struct Run {
    std::string pages_dir;
    std::vector<Wanted> wanted;
    int line = 0;
    int steps = 0;
    std::vector<int> steps_per_flight;
    bool reply_typed = false;
    bool title_written = false;
    bool prompt_answered = false;
    Page title_page, before_last_flight, after_last_flight;
};
Run run;

void write_file(const std::string& name, const std::string& bytes)
{
    if (run.pages_dir.empty()) return;
    std::ofstream(run.pages_dir + "/" + name, std::ios::binary) << bytes;
}

void look_for_wanted_pictures()
{
    const Image* page = current_pages.display_image.load();
    if (page->width != WIDTH || page->height != HEIGHT) return;
    for (Wanted& wanted : run.wanted) {
        if (wanted.found) continue;
        if (!wanted.converted) convert(wanted);
        if (wanted.indexed.empty()) continue;
        if (std::memcmp(wanted.indexed.data(), page->pixels, wanted.indexed.size()) == 0) {
            wanted.found = true;
            wanted.flight = static_cast<int>(run.steps_per_flight.size()) + 1;
            wanted.step = run.steps;
            wanted.line = run.line;
        }
    }
}

void on_statement(int source_line)
{
    run.line = source_line;
    if (!run.wanted.empty()) look_for_wanted_pictures();
    switch (source_line) {
    case STATEMENT_CLEAR_FOR_FLIGHTS:
        if (run.title_page.empty()) run.title_page = copy_of_page();
        break;
    case STATEMENT_NEXT_STEP:
        ++run.steps;
        break;
    case STATEMENT_NEXT_ANGLE:
        if (run.steps_per_flight.size() == 17) run.before_last_flight = copy_of_page();
        break;
    case STATEMENT_FLIGHT_OVER:
        run.steps_per_flight.push_back(run.steps);
        run.steps = 0;
        if (run.steps_per_flight.size() == 18) run.after_last_flight = copy_of_page();
        break;
    default:
        break;
    }
}

[[noreturn]] void report(const Page& final_page)
{
    std::printf("steps");
    for (const int steps : run.steps_per_flight)
        std::printf(" %d", steps);
    std::printf("\n");
    const std::pair<const char*, const Page*> kept[] = {
        {"title", &run.title_page},
        {"before-last-flight", &run.before_last_flight},
        {"after-last-flight", &run.after_last_flight},
        {"final-prompt", &final_page},
    };
    for (const auto& [name, page] : kept)
        std::printf("digest %s 0x%016llx\n", name,
                    static_cast<unsigned long long>(page_digest(*page)));
    for (const Wanted& wanted : run.wanted) {
        if (wanted.found)
            std::printf("match %s flight %d step %d line %d\n", wanted.path.c_str(), wanted.flight,
                        wanted.step, wanted.line);
        else
            std::printf("match %s none\n", wanted.path.c_str());
    }
    std::fflush(stdout);
    std::exit(0);
}

void on_sleep(int64_t ms)
{
    if (thread_reported(ThreadReport::PROGRAM_THREAD)) report(copy_of_page());
    if (run.line == STATEMENT_READ_REPLY) {
        if (!run.reply_typed) {
            for (const KeyCode key : {KeyCode{'a'}, KeyCode{'b'}, KeyCode{'c'}})
                process_key_down(key);
            run.reply_typed = true;
        } else if (!run.title_written && key_buffer_count() == 0) {
            // The editor has echoed the three keys and waits for more.
            write_file("title.rgb", rgb_of(copy_of_page()));
            run.title_written = true;
            process_key_down(13);
        }
    }
    if (run.line == STATEMENT_PROGRAM_END && ms == 100 && !run.prompt_answered) {
        write_file("final.rgb", rgb_of(copy_of_page()));
        process_key_down('z');
        run.prompt_answered = true;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--pages" && i + 1 < argc) {
            run.pages_dir = argv[++i];
        } else if (argument == "--match") {
            while (i + 1 < argc && argv[i + 1][0] != '-') {
                Wanted wanted;
                wanted.path = argv[++i];
                std::ifstream file(wanted.path, std::ios::binary);
                wanted.rgb.assign(std::istreambuf_iterator<char>(file),
                                  std::istreambuf_iterator<char>());
                run.wanted.push_back(std::move(wanted));
            }
        } else {
            std::fprintf(stderr, "usage: headless_pages [--pages DIR] [--match PICTURE...]\n");
            return 2;
        }
    }
    reset_simulated_platform();
    prepare_runtime();
    script_statement_hook = on_statement;
    simulated_platform.on_sleep = on_sleep;
    run_trajectory_script();
}
