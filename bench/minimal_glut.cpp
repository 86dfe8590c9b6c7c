// The floor for the program's CPU use: the least a FreeGLUT program can do to show a
// 640 x 480 picture at the program's cadence (a redisplay about every 16 ms, a new texture
// upload about every 32 ms). It runs until it is killed.
#include <GL/freeglut.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace {
std::vector<uint32_t> picture(640 * 480);
GLuint texture = 0;
int frame = 0;
auto last_upload = std::chrono::steady_clock::now();

void display()
{
    const auto now = std::chrono::steady_clock::now();
    if (now - last_upload >= std::chrono::milliseconds(32)) {
        last_upload = now;
        picture[static_cast<size_t>(frame++ % (640 * 480))] ^= 0x00FFFFFF;
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 640, 480, 0, GL_BGRA, GL_UNSIGNED_BYTE,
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

void timer(int)
{
    glutPostRedisplay();
    glutTimerFunc(16, timer, 0);
}
}  // namespace

int main(int argc, char** argv)
{
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(640, 480);
    glutCreateWindow("minimal");
    glEnable(GL_TEXTURE_2D);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 640, 480, 0, GL_BGRA, GL_UNSIGNED_BYTE, picture.data());
    glutDisplayFunc(display);
    glutTimerFunc(16, timer, 0);
    glutMainLoop();
    return 0;
}
