// The ways to show a small change, side by side, for bench/drivers/present_paths.py: a 640 x 480
// picture in which a marker moves and leaves a trail, a new picture every 32 ms (the program's
// frame cadence), only the changed rectangle uploaded into the texture. What differs is how the
// window gets the change:
//   full   the whole window drawn and swapped, as before partial presentation
//   copy   a scissored drawing of the changed area, copied to the front buffer alone
//          (GLX_MESA_copy_sub_buffer)
//   swap   a scissored drawing of the changed area, then a swap of the whole buffer: what a
//          swap that knows the back buffer's age does when that age is one frame
//          (GLX_EXT_buffer_age), and on a driver that keeps the back buffer it shows the same
// With "fullscreen" the window fills the screen and the picture is stretched over it, the
// changed area scaled with it.
//
// Usage: present_paths full|copy|swap [fullscreen]. Prints the driver's GLX extensions of
// interest once the window is up ("extensions: ..."), then animates until it is killed.
#include "bench/floors/picture_texture.h"

#include <GL/freeglut.h>
#include <GL/glx.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int WIDTH = PICTURE_WIDTH;
constexpr int HEIGHT = PICTURE_HEIGHT;
constexpr unsigned FRAME_MS = 32;

enum class Path { FULL, COPY, SWAP };

struct Rect {
    int x1, y1, x2, y2;  // frame pixels, inclusive
};

Path path = Path::FULL;
bool full_screen = false;
std::vector<uint32_t> picture(size_t{WIDTH} * HEIGHT, 0xFF000000);
int window_width = WIDTH;
int window_height = HEIGHT;
bool window_intact = false;  // the window shows the whole picture; false after any reshape
Rect changed{0, 0, WIDTH - 1, HEIGHT - 1};
int step = 0;
using CopySubBuffer = void (*)(Display*, GLXDrawable, int, int, int, int);
CopySubBuffer copy_sub_buffer = nullptr;

void display()
{
    glPixelStorei(GL_UNPACK_ROW_LENGTH, WIDTH);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, changed.x1);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, changed.y1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, changed.x1, changed.y1, changed.x2 - changed.x1 + 1,
                    changed.y2 - changed.y1 + 1, GL_BGRA, GL_UNSIGNED_BYTE, picture.data());
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glViewport(0, 0, window_width, window_height);

    if (path == Path::FULL || !window_intact) {
        glDisable(GL_SCISSOR_TEST);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        draw_picture_quad();
        glutSwapBuffers();
        window_intact = true;
        return;
    }
    // The changed area in window pixels (y upwards), one pixel wider on each side for the
    // rounding of the stretch.
    const double sx = double(window_width) / WIDTH;
    const double sy = double(window_height) / HEIGHT;
    const int x1 = std::max(0, int(changed.x1 * sx) - 1);
    const int x2 = std::min(window_width - 1, int((changed.x2 + 1) * sx) + 1);
    const int top = std::max(0, int(changed.y1 * sy) - 1);
    const int bottom = std::min(window_height - 1, int((changed.y2 + 1) * sy) + 1);
    const int y = window_height - 1 - bottom;
    glEnable(GL_SCISSOR_TEST);
    glScissor(x1, y, x2 - x1 + 1, bottom - top + 1);
    draw_picture_quad();
    glDisable(GL_SCISSOR_TEST);
    if (path == Path::COPY)
        copy_sub_buffer(glXGetCurrentDisplay(), glXGetCurrentDrawable(), x1, y, x2 - x1 + 1,
                        bottom - top + 1);
    else
        glutSwapBuffers();
}

void reshape(int width, int height)
{
    window_width = width;
    window_height = height;
    window_intact = false;
    changed = {0, 0, WIDTH - 1, HEIGHT - 1};
}

// The marker of radius 2 moves along a slow curve and leaves every fourth point as a trail.
void next_picture(int)
{
    const auto at = [](int s) {
        return std::pair<int, int>{30 + (s * 3) % 580, 40 + (s * 7 / 5) % 400};
    };
    const auto [old_x, old_y] = at(step);
    const auto [x, y] = at(step + 1);
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            picture[size_t(old_y + dy) * WIDTH + size_t(old_x + dx)] = 0xFF000000;
    if (step % 4 == 0) picture[size_t(old_y) * WIDTH + size_t(old_x)] = 0xFFFFFFFF;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            picture[size_t(y + dy) * WIDTH + size_t(x + dx)] = 0xFFFF5555;
    ++step;
    if (window_intact)
        changed = {std::min(old_x, x) - 2, std::min(old_y, y) - 2, std::max(old_x, x) + 2,
                   std::max(old_y, y) + 2};
    glutPostRedisplay();
    glutTimerFunc(FRAME_MS, next_picture, 0);
}

}  // namespace

int main(int argc, char** argv)
{
    glutInit(&argc, argv);
    if (argc < 2) {
        std::fputs("usage: present_paths full|copy|swap [fullscreen]\n", stderr);
        return 2;
    }
    const std::string name = argv[1];
    path = name == "copy" ? Path::COPY : name == "swap" ? Path::SWAP : Path::FULL;
    full_screen = argc > 2 && std::strcmp(argv[2], "fullscreen") == 0;
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(WIDTH, HEIGHT);
    glutCreateWindow("present_paths");
    Display* display_connection = glXGetCurrentDisplay();
    const char* extensions =
        glXQueryExtensionsString(display_connection, DefaultScreen(display_connection));
    const bool has_copy = std::strstr(extensions, "GLX_MESA_copy_sub_buffer") != nullptr;
    const bool has_age = std::strstr(extensions, "GLX_EXT_buffer_age") != nullptr;
    std::printf("extensions:%s%s\n", has_copy ? " GLX_MESA_copy_sub_buffer" : "",
                has_age ? " GLX_EXT_buffer_age" : "");
    std::fflush(stdout);
    copy_sub_buffer = reinterpret_cast<CopySubBuffer>(
        glXGetProcAddress(reinterpret_cast<const GLubyte*>("glXCopySubBufferMESA")));
    if (path == Path::COPY && (!has_copy || copy_sub_buffer == nullptr)) {
        std::fputs("present_paths: the driver has no GLX_MESA_copy_sub_buffer\n", stderr);
        return 1;
    }
    create_picture_texture(picture.data());
    glutDisplayFunc(display);
    glutReshapeFunc(reshape);
    if (full_screen) glutFullScreen();
    glutTimerFunc(FRAME_MS, next_picture, 0);
    glutMainLoop();
    return 0;
}
