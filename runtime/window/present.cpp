// The display callback: carries out the plan of runtime/display/presentation.h with OpenGL and
// the toolkit. It runs when the event loop, before it sleeps, found something new to show
// (presentation_wanted) and when the toolkit redraws on its own (the window uncovered). Only
// the frame's changed area goes into the screen texture when the texture holds an older
// picture it brings up to date; the texture is made anew only when the size changes or the
// in-place update is refused. The window gets either the whole picture, drawn and swapped, or
// only the changed area, drawn under a scissor and copied to the screen alone
// (GLX_MESA_copy_sub_buffer): the same quad, so every pixel inside the area comes out as a
// whole drawing makes it.
// Not handled: hardware images queued by a program (display positions 2 and 4); this program
// queues none.
#include "runtime/window/present.h"

#include "runtime/base/errors.h"
#include "runtime/base/flags.h"
#include "runtime/display/presentation.h"
#include "runtime/window/detail/gl_state.h"
#include "runtime/window/hardware_image.h"

#include <GL/glew.h>
// glew.h must come first
#include <GL/freeglut.h>
#include <GL/gl.h>
#include <GL/glx.h>

#include <cstring>

namespace {

// A drawing asked the toolkit for a resize or full screen (take_toolkit_work). WindowThread.
bool toolkit_work_pending = false;

// On the WindowThread with the context current: can the driver show an area alone?
void learn_extensions()
{
    gl_state.extensions_known = true;
    Display* display = glXGetCurrentDisplay();
    if (display == nullptr) return;
    const char* extensions = glXQueryExtensionsString(display, DefaultScreen(display));
    if (extensions == nullptr || std::strstr(extensions, "GLX_MESA_copy_sub_buffer") == nullptr)
        return;
    gl_state.copy_sub_buffer = reinterpret_cast<decltype(gl_state.copy_sub_buffer)>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCopySubBufferMESA")));
    presentation_can_show_areas(gl_state.copy_sub_buffer != nullptr);
}

// A software driver reads the window's size only when the context is made current and at the
// first drawing after a swap, and an area shown alone is no swap: after a reshape it could
// draw the whole picture at the size it read before, cut off and shifted, and the areas after
// it would keep it so. A swap first makes it read the size anew. It shows the back buffer,
// which holds the last picture at the old size: what the window showed anyway.
void read_window_size()
{
    flush_quads();
    glutSwapBuffers();
}

// Brings the screen texture to the planned frame: its changed area, or all of it; a texture
// of its own when there is none yet or the frame's size changed.
void fill_screen_texture(const PresentPlan& plan)
{
    const DisplayFrame& frame = display_state.frame_ring[plan.slot];
    if (plan.texture == TextureUpdate::NONE && gl_state.screen_texture != 0) return;
    bool filled = false;
    if (gl_state.screen_texture != 0) {
        const FrameArea& area = plan.texture_area;
        filled =
            plan.texture == TextureUpdate::AREA
                ? update_hardware_image_area(gl_state.screen_texture, frame.width, frame.height,
                                             frame.pixels.get(), area.x1, area.y1, area.x2, area.y2)
                : update_hardware_image(gl_state.screen_texture, frame.width, frame.height,
                                        frame.pixels.get());
        if (!filled) {
            free_hardware_image(gl_state.screen_texture);
            gl_state.screen_texture = 0;
        }
    }
    if (gl_state.screen_texture == 0) {
        gl_state.screen_texture =
            create_hardware_image(frame.width, frame.height, frame.pixels.get());
        filled = gl_state.screen_texture != 0;
    }
    presentation_texture_filled(filled ? frame.order() : 0);
}

// blended: drawn over what lies below it in the display order (a layer above the first).
void draw_software_screen(const PresentPlan& plan, bool blended)
{
    const DisplayFrame& frame = display_state.frame_ring[plan.slot];
    if (gl_state.screen_texture == 0) {
        show_alert("Invalid software_screen_hardware_frame!!");
        return;
    }
    if (!hardware_image_exists(gl_state.screen_texture)) {
        show_alert("Invalid software_screen_hardware_frame!");
        return;
    }
    draw_hardware_image(0, 0, frame.width - 1, frame.height - 1, gl_state.screen_texture, 0, 0,
                        frame.width - 1, frame.height - 1, blended,
                        display_state.presentation.mapping.smooth);
    flush_quads();
}

void draw_whole(const PresentPlan& plan, int window_width, int window_height)
{
    draw_everywhere();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The software screen is the one layer; the bars go over it.
    const int software_layer = display_state.software_layer.load();
    if (software_layer_drawn(software_layer)) draw_software_screen(plan, software_layer > 1);
    draw_letterbox_bars(window_width, window_height);
    // While paused the picture is drawn but not shown, so the window keeps the paused state.
    const bool shown = !is_paused();
    if (shown) glutSwapBuffers();
    presentation_drawn(shown);
}

// Only the area: the rest of the window keeps the picture it shows, which the plan found
// intact, and everything outside the area is the same in the new picture.
void draw_area(const PresentPlan& plan, int window_height)
{
    const WindowRectangle& area = plan.window_area;
    limit_drawing_to(area.x1, area.y1, area.x2, area.y2, window_height);
    draw_software_screen(plan, false);
    draw_everywhere();
    gl_state.copy_sub_buffer(glXGetCurrentDisplay(), glXGetCurrentDrawable(), area.x1,
                             window_height - 1 - area.y2, area.x2 - area.x1 + 1,
                             area.y2 - area.y1 + 1);
    presentation_drawn(true);
}

void draw(const PresentPlan& plan)
{
    // No redisplay is posted for the resize: its reshape forces a drawing when it comes, and a
    // window manager that refuses the size sends none.
    if (plan.reshape_window) glutReshapeWindow(plan.reshape_width, plan.reshape_height);
    if (plan.enter_full_screen) glutFullScreen();
    if (plan.reshape_window || plan.enter_full_screen) toolkit_work_pending = true;

    if (plan.read_window_size && !is_paused()) read_window_size();
    const int window_width = display_state.presentation.window_width;
    const int window_height = display_state.presentation.window_height;
    if (software_layer_drawn(display_state.software_layer.load())) fill_screen_texture(plan);
    switch (plan.window) {
    case WindowUpdate::NONE:
        presentation_drawn(true);
        break;
    case WindowUpdate::AREA:
        begin_2d_drawing(window_width, window_height);
        draw_area(plan, window_height);
        break;
    case WindowUpdate::WHOLE:
        begin_2d_drawing(window_width, window_height);
        draw_whole(plan, window_width, window_height);
        break;
    }
}

}  // namespace

void present_frame()
{
    if (gl_state.presenting) return;
    gl_state.presenting = true;
    if (!gl_state.extensions_known) learn_extensions();
    const PresentPlan plan = plan_presentation();
    if (plan.draw) draw(plan);
    gl_state.presenting = false;
}

bool take_toolkit_work()
{
    const bool pending = toolkit_work_pending;
    toolkit_work_pending = false;
    return pending;
}
