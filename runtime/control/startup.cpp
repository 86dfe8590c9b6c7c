#include "runtime/control/startup.h"

#include "runtime/base/clock.h"
#include "runtime/base/errors.h"
#include "runtime/base/flags.h"
#include "runtime/base/reset.h"
#include "runtime/base/statement.h"
#include "runtime/base/variables.h"
#include "runtime/control/main_loop.h"
#include "runtime/display/display_state.h"
#include "runtime/input/key_codes.h"
#include "runtime/input/keyboard.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/screen.h"
#include "runtime/text/fonts.h"

#include <cstring>
#include <string>
#include <utility>

namespace {

// Makes the folder of the executable the current directory. The path is cut at the last
// '/', '\' or ':'; a ':' stays part of the folder, a slash does not.
void enter_executable_folder()
{
    std::string path = platform::executable_path();
    const size_t cut = path.find_last_of("/\\:");
    if (cut != std::string::npos) path.erase(path[cut] == ':' ? cut + 1 : cut);
    if (!path.empty()) platform::change_directory(path);
}

void read_initial_keyboard_state()
{
    const platform::LockKeys locks = platform::lock_keys();
    const platform::HeldKeys held = platform::held_keys();
    if (locks.scroll) key_down_table_add(KEY_SCROLL_LOCK_ON);
    for (size_t i = 0; i < platform::TRACKED_KEY_COUNT; ++i)
        if (held.down[i]) process_key_down(TRACKED_KEY_CODES[i]);
    if (locks.caps) process_key_down(KEY_CAPS_LOCK);
    if (locks.num) process_key_down(KEY_NUM_LOCK);
    clear_key_buffer();
}

// Two small 32-bit pictures kept for facilities that read built-in images; the program
// itself never shows them. One is a 16 x 16 arc of dots, one an 8 x 8 checker.
void make_builtin_pictures()
{
    const ImageHandle arc = new_image(16, 16, MODE_32BIT, 1);
    if (Image* image = image_at_slot(-arc); image != nullptr && image->pixels != nullptr) {
        auto* pixels = reinterpret_cast<uint32_t*>(image->pixels);
        for (int x = 0; x < 16; ++x) {
            const int y = 15 - (x * (15 - x)) / 4;
            pixels[y * 16 + x] = 0xFFFFFFFF;
        }
    }
    const ImageHandle checker = new_image(8, 8, MODE_32BIT, 1);
    if (Image* image = image_at_slot(-checker); image != nullptr && image->pixels != nullptr) {
        auto* pixels = reinterpret_cast<uint32_t*>(image->pixels);
        for (int i = 0; i < 64; ++i)
            pixels[i] = ((i / 8 + i % 8) & 1) != 0 ? 0xFFFFFFFF : 0xFF000000;
    }
}

// What the ProgramThread runs; set once, before it starts.
ScriptBody script_body = nullptr;

void program_thread_main()
{
    script_body();
    // The script ends inside end_program; a body that returns parks like one that ended.
    park_program_thread();
}

}  // namespace

void prepare_runtime()
{
    // Every state record as a fresh process has it: the frame slots free, the image table, the
    // variable area, the errors, the empty keyboard, the colour tables (each record registers
    // its own reset).
    reset_runtime();
    enter_executable_folder();
    align_clock_to_second();
    read_initial_keyboard_state();
    prepare_glyph_tables();
    set_screen_mode(0, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
    current_pages.initial_screen_flag = 1;
    make_builtin_pictures();
}

// The TimerThread's sleep between looks at the flag; the exit sequence wakes it sooner.
constexpr int64_t TIMER_THREAD_WAIT_MS = 60'000;

void timer_thread_main()
{
    // Nothing is timed here, so instead of waking every millisecond the thread sleeps until
    // the exit sequence begins; it still reports in at once.
    while (!control_flags.exit_requested)
        platform::wait_for_change(control_flags.exit_requested, 0, TIMER_THREAD_WAIT_MS);
    report_thread_ended(ThreadReport::TIMER_THREAD);
}

void start_program_threads(ScriptBody body)
{
    // The flag goes up before the ProgramThread exists. Raised after it, the script's first
    // set_screen_mode could still see 0 and free the text pages without the display hand-over
    // while the MainLoopThread's first frame reads them. The MainLoopThread starts right
    // below, so a mode change that asks for the hand-over early only waits for it.
    control_flags.display_loop_started = 1;
    script_body = body;
    platform::start_thread(program_thread_main);
    platform::start_thread(timer_thread_main);
    platform::start_thread(main_loop_thread_main);
}
