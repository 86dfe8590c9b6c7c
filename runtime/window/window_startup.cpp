#include "runtime/window/window_startup.h"

#include <GL/glew.h>  // before any other OpenGL header
// glew.h must come first
#include <GL/freeglut.h>
#include <GL/glx.h>

#include "runtime/base/errors.h"
#include "runtime/base/flags.h"
#include "runtime/platform/platform.h"
#include "runtime/window/event_loop.h"
#include "runtime/window/present.h"
#include "runtime/window/window_events.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

// The toolkit reports fatal problems (no display, for one) here instead of calling exit()
// while our other threads run. The format is the toolkit's own, not outside input.
void on_toolkit_error(const char* format, va_list arguments)
{
    std::fputs("trajectory: cannot open the window: ", stderr);
    std::vfprintf(stderr, format, arguments);
    std::fputs("\n", stderr);
    platform::exit_process(1);
}

void on_toolkit_warning(const char* format, va_list arguments)
{
    std::fputs("trajectory: ", stderr);
    std::vfprintf(stderr, format, arguments);
    std::fputs("\n", stderr);
}

}  // namespace

void prepare_window_environment()
{
    // Mesa writes its shader cache on a thread of the lowest priority. When the process ends,
    // every thread has to end before the X connection closes and the window goes, and on a
    // busy machine that thread was seen to wait seconds for the processor: the window stayed
    // on screen after a close. A textured square gains nothing from a disk cache of shaders.
    // A setting the user made is kept.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
}

void run_window(int argc, char** argv)
{
    glutInitErrorFunc(on_toolkit_error);
    glutInitWarningFunc(on_toolkit_warning);
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(640, 400);
    if (glutGet(GLUT_DISPLAY_MODE_POSSIBLE) == 0) platform::exit_process(1);

    glutCreateWindow("Untitled");
    // The toolkit draws into the window itself, so the current drawable is its native id.
    const GLXDrawable native_window = glXGetCurrentDrawable();
    control_flags.window_owner = static_cast<uintptr_t>(native_window);

    const GLenum glew_status = glewInit();
    if (glew_status != GLEW_OK)
        show_alert(reinterpret_cast<const char*>(glewGetErrorString(glew_status)));
    // One black picture before the first frame. A software OpenGL driver reads the window's
    // size when the context is made current and after each swap, not when the window is
    // resized: a window manager that resizes the window before its first drawing (a tiling
    // one does) would have that drawing made at the old size and lost, and with the size it
    // refuses never changing, nothing would draw the window again.
    glClear(GL_COLOR_BUFFER_BIT);
    glutSwapBuffers();

    glutDisplayFunc(present_frame);
    // No key callbacks: the event loop reads the keys off the X events themselves, where Ctrl
    // is still known and Pause, Break and Shift+Tab are not dropped.
    glutReshapeFunc(on_reshape);
    // The close button only asks the MainLoopThread to end the program; the window must stay
    // until the process ends, so the toolkit is told not to end anything itself.
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
    glutCloseFunc(on_close);
    watch_exposures(glXGetCurrentDisplay(), static_cast<unsigned long>(native_window));
    run_event_loop(glXGetCurrentDisplay(), static_cast<unsigned long>(native_window));
}
