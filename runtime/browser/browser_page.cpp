// The canvas: carries out the plan of runtime/display/presentation.cpp in the page. A drawing
// happens only when something new is there to show (presentation_wanted), asked for by the
// program's threads through platform::wake_window and drawn at the display's next frame, so an
// unchanged picture costs nothing. The canvas is the window: its size in pixels follows the
// frame, and full screen shows the page's stage with the canvas scaled by the browser.
// Not here: the mouse (the program reads no mouse events).
#include "runtime/browser/browser_page.h"

#include "runtime/base/display_flags.h"
#include "runtime/base/flags.h"
#include "runtime/control/window_layer.h"
#include "runtime/display/presentation.h"
#include "runtime/input/keyboard.h"
#include "runtime/platform/platform.h"

#include <emscripten/emscripten.h>

#include <cstdint>
#include <vector>

// browser_page.js
extern "C" {
void page_start();
void page_set_canvas_size(int width, int height);
void page_draw(const uint8_t* rgba, int width, int height, int x, int y, int area_width,
               int area_height);
void page_set_scaling(int mode, int smooth);  // mode: a FullscreenMode
void page_enter_full_screen();
void page_leave_full_screen();
}

namespace {

// The canvas's side of presentation. Page's main thread only.
struct Canvas {
    std::vector<uint32_t> rgba;  // the frame in the canvas's byte order (R, G, B, A)
    bool cleared = true;         // resized since it was last drawn: it holds no picture
};
Canvas canvas;

// Puts the area of the frame on the canvas, which keeps the rest of its picture. A frame's
// 0xAARRGGBB words are B, G, R, A in memory; a canvas takes R, G, B, A.
void draw_area(const DisplayFrame& frame, const FrameArea& area)
{
    const size_t width = static_cast<size_t>(frame.width);
    canvas.rgba.resize(width * static_cast<size_t>(frame.height));
    const uint32_t* pixels = frame.pixels.get();
    for (int y = area.y1; y <= area.y2; ++y) {
        const size_t row = static_cast<size_t>(y) * width;
        for (size_t i = row + static_cast<size_t>(area.x1); i <= row + static_cast<size_t>(area.x2);
             ++i) {
            const uint32_t p = pixels[i];
            canvas.rgba[i] = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
        }
    }
    page_draw(reinterpret_cast<const uint8_t*>(canvas.rgba.data()), frame.width, frame.height,
              area.x1, area.y1, area.width(), area.height());
}

// The canvas is the texture and the window in one: what the plan puts into the texture is
// what the canvas shows. A canvas just resized holds nothing and is drawn whole.
void fill_canvas(const PresentPlan& plan)
{
    const DisplayFrame& frame = display_state.frame_ring[plan.slot];
    if (canvas.cleared || plan.texture == TextureUpdate::WHOLE)
        draw_area(frame, whole_frame(frame.width, frame.height));
    else if (plan.texture == TextureUpdate::AREA)
        draw_area(frame, clip_to_frame(plan.texture_area, frame.width, frame.height));
    canvas.cleared = false;
    presentation_texture_filled(frame.order());
}

void resize_canvas(int width, int height)
{
    page_set_canvas_size(width, height);
    canvas.cleared = true;
}

void present()
{
    const PresentPlan plan = plan_presentation();
    if (!plan.draw) return;
    // The canvas takes its new size at once, which is what the desktop's window reports once
    // the window manager has answered.
    if (plan.reshape_window) {
        resize_canvas(plan.reshape_width, plan.reshape_height);
        if (display_flags.fullscreen_state.load() == FULLSCREEN_WINDOWED) page_leave_full_screen();
        presentation_window_resized(plan.reshape_width, plan.reshape_height);
    }
    if (plan.enter_full_screen) page_enter_full_screen();
    page_set_scaling(display_flags.fullscreen_state.load(), display_flags.fullscreen_smooth.load());
    // While paused the picture is not shown, so the page keeps the paused moment; what was
    // drawn meanwhile is shown once the pause ends (presentation_wanted).
    const bool shown = !is_paused();
    if (shown) fill_canvas(plan);
    presentation_drawn(shown);
}

}  // namespace

void start_page() { page_start(); }

extern "C" {

// The end of page_start: the canvas is the window from now on, at the size of the window the
// desktop program opens with.
EMSCRIPTEN_KEEPALIVE void browser_start_presentation()
{
    const PresentationState& state = display_state.presentation;
    resize_canvas(state.window_width, state.window_height);
    presentation_window_resized(state.window_width, state.window_height);
}

// After the page's events and on a wake-up from the program's threads: the core's duties for the
// window (the contract every window layer keeps); true when a drawing is wanted.
EMSCRIPTEN_KEEPALIVE int browser_window_wake()
{
    platform::clear_window_wake();
    const WindowDuties duties = window_events_handled();
    // The page's events report the held modifiers with every key, so the comparison needs no
    // round trip: the platform holds what they last said.
    if (duties.check_held_keys)
        release_keys_not_held(platform::held_keys(), key_down_table_changes());
    return duties.picture_wanted ? 1 : 0;
}

// At the display's frame after a wake-up.
EMSCRIPTEN_KEEPALIVE void browser_present() { present(); }

// The browser left full screen itself (Escape, or it refused to enter).
EMSCRIPTEN_KEEPALIVE void browser_full_screen_left() { presentation_full_screen_left(); }

// The program has ended: the newest frame on the canvas, paused or not, so the note covers
// the picture the program ended with.
EMSCRIPTEN_KEEPALIVE void browser_show_last_picture()
{
    const PresentPlan plan = plan_presentation();
    if (!plan.draw) return;
    if (plan.reshape_window) resize_canvas(plan.reshape_width, plan.reshape_height);
    fill_canvas(plan);
    presentation_drawn(true);
}

}  // extern "C"
