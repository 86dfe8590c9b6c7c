// The display callback: carries out the plan of presentation.cpp with OpenGL and the toolkit.
// It runs when the redisplay timer found something new to show (presentation_wanted) and when
// the toolkit redraws on its own (the window uncovered). A different frame of the same size is
// copied into the screen texture in place; the texture is made anew only when the size
// changes or the in-place update is refused.
// Not handled: hardware images queued by a program (display positions 2 and 4); this program
// queues none.
#include "runtime/display/present.h"

#include "runtime/base/errors.h"
#include "runtime/base/flags.h"
#include "runtime/display/detail/gl_state.h"
#include "runtime/display/hardware_image.h"
#include "runtime/display/presentation.h"

#include <GL/glew.h>

#include <GL/freeglut.h>
#include <GL/gl.h>

namespace {

constexpr int LAST_DISPLAY_POSITION = 5;

void draw_software_screen(const PresentPlan& plan, int position)
{
    const DisplayFrame& frame = display_state.frame_ring[plan.slot];
    if (plan.new_frame && gl_state.screen_texture != 0 &&
        !update_hardware_image(gl_state.screen_texture, frame.width, frame.height,
                               frame.pixels.get())) {
        free_hardware_image(gl_state.screen_texture);
        gl_state.screen_texture = 0;
    }
    if (gl_state.screen_texture == 0)
        gl_state.screen_texture =
            create_hardware_image(frame.width, frame.height, frame.pixels.get());
    if (gl_state.screen_texture == 0) {
        show_alert("Invalid software_screen_hardware_frame!!");
        return;
    }
    if (!hardware_image_exists(gl_state.screen_texture)) {
        show_alert("Invalid software_screen_hardware_frame!");
        return;
    }
    // Blending only for a software screen drawn over something else.
    draw_hardware_image(0, 0, frame.width - 1, frame.height - 1, gl_state.screen_texture, 0, 0,
                        frame.width - 1, frame.height - 1, position > 1,
                        display_state.presentation.mapping.smooth);
    flush_quads();
}

void draw(const PresentPlan& plan)
{
    // No redisplay is posted for the resize: its reshape forces a drawing when it comes, and a
    // window manager that refuses the size sends none.
    if (plan.reshape_window) glutReshapeWindow(plan.reshape_width, plan.reshape_height);
    if (plan.enter_full_screen) glutFullScreen();
    if (plan.reshape_window || plan.enter_full_screen)
        display_state.presentation.toolkit_work_pending = true;

    const int window_width = display_state.presentation.window_width;
    const int window_height = display_state.presentation.window_height;
    begin_2d_drawing(window_width, window_height);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const int software_layer = display_state.software_layer.load();
    for (int position = 1; position <= LAST_DISPLAY_POSITION; ++position) {
        if (position == software_layer) draw_software_screen(plan, position);
        if (position == LAST_DISPLAY_POSITION) draw_letterbox_bars(window_width, window_height);
    }

    // While paused the picture is drawn but not shown, so the window keeps the paused state.
    const bool swap = (control_flags.paused.load() & 1) == 0;
    if (swap) glutSwapBuffers();
    presentation_drawn(swap);
}

}  // namespace

void present_frame()
{
    if (gl_state.presenting) return;
    gl_state.presenting = true;
    const PresentPlan plan = plan_presentation();
    if (plan.draw) draw(plan);
    gl_state.presenting = false;
}
