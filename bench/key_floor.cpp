// The floor of the key-to-screen measurement in bench/whole_run.py: the least a FreeGLUT program
// does to show a key. A 640 x 480 double-buffered window with a depth buffer shows one picture
// through a texture, as the program does; every key changes a few pixels of it, and the
// picture is uploaded, drawn and swapped at once. Nothing runs between keys. It runs until it
// is killed.
#include <GL/freeglut.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;

std::vector<uint32_t> picture(size_t{WIDTH} * HEIGHT);
bool picture_changed = false;
size_t keys = 0;

void display()
{
    if (picture_changed) {
        picture_changed = false;
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, WIDTH, HEIGHT, GL_BGRA, GL_UNSIGNED_BYTE,
                        picture.data());
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 1);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, 1);
    glTexCoord2f(0, 0);
    glVertex2f(-1, 1);
    glEnd();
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
    glEnable(GL_TEXTURE_2D);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, WIDTH, HEIGHT, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                 picture.data());
    glutDisplayFunc(display);
    glutKeyboardFunc(key);
    glutMainLoop();
    return 0;
}
