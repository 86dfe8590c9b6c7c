// The floor of the key-to-screen measurement in bench/drivers/whole_run.py: the least a FreeGLUT
// program does to show a key. A 640 x 480 double-buffered window with a depth buffer shows one
// picture through a texture, as the program does; every key changes a few pixels of it, and the
// picture is uploaded, drawn and swapped at once. Nothing runs between keys. It runs until it
// is killed.
#include "bench/floors/picture_texture.h"

#include <GL/freeglut.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr int WIDTH = PICTURE_WIDTH;
constexpr int HEIGHT = PICTURE_HEIGHT;

std::vector<uint32_t> picture(size_t{WIDTH} * HEIGHT);
bool picture_changed = false;
size_t keys = 0;

void display()
{
    draw_picture(picture.data(), picture_changed);
    glutSwapBuffers();
}

// Like a typed character: a small block of the text row lights up or goes dark.
void key(unsigned char, int, int)
{
    const uint32_t colour = (keys++ % 2) == 0 ? 0xFFFFFFFF : 0xFF000000;
    const int x0 = 8 * static_cast<int>(keys % 70);
    for (int y = 96; y < 112; ++y)
        for (int x = x0; x < x0 + 8; ++x)
            picture[size_t(y) * WIDTH + size_t(x)] = colour;
    picture_changed = true;
    glutPostRedisplay();
}

}  // namespace

int main(int argc, char** argv)
{
    // White axes on black, so a screenshot can tell when the first picture is shown.
    for (int x = 23; x < WIDTH; ++x)
        picture[451 * WIDTH + x] = 0xFFFFFFFF;
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(WIDTH, HEIGHT);
    glutCreateWindow("keyfloor");
    create_picture_texture(picture.data());
    glutDisplayFunc(display);
    glutKeyboardFunc(key);
    glutMainLoop();
    return 0;
}
