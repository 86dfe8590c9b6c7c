// The floor the whole-run measurement compares the program with: the least a FreeGLUT program
// must do to show what the program shows. It opens a 640 x 480 double-buffered window with a
// depth buffer, as the program does, and shows one picture in it through a texture.
//   - Idle (at the start, and after the animation): nothing at all. The picture is drawn only
//     when the toolkit asks for it (the window mapped or uncovered); no timer runs.
//   - Animation (from a key press until the next one): a new picture arrives every 32 ms, the
//     program's frame cadence; each is uploaded into the same texture, drawn and swapped once.
// It runs until it is killed.
#include "bench/floors/picture_texture.h"

#include <GL/freeglut.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr int WIDTH = PICTURE_WIDTH;
constexpr int HEIGHT = PICTURE_HEIGHT;
constexpr unsigned FRAME_MS = 32;
constexpr size_t PIXELS = size_t{WIDTH} * HEIGHT;

std::vector<uint32_t> picture(PIXELS);
bool picture_changed = false;
bool animating = false;
int animation_generation = 0;
size_t frame = 0;

void display()
{
    draw_picture(picture.data(), picture_changed);
    glutSwapBuffers();
}

// A new picture: like the program's marker, a few pixels move. A timer of an animation that
// was stopped since (generation changed) ends without a picture.
void next_picture(int generation)
{
    if (!animating || generation != animation_generation) return;
    picture[frame % picture.size()] ^= 0x00FFFFFF;
    frame += 7;
    picture_changed = true;
    glutPostRedisplay();
    glutTimerFunc(FRAME_MS, next_picture, generation);
}

// Every key starts or stops the animation.
void key(unsigned char, int, int)
{
    animating = !animating;
    ++animation_generation;
    if (animating) glutTimerFunc(FRAME_MS, next_picture, animation_generation);
}

}  // namespace

int main(int argc, char** argv)
{
    // White axes on black, so a screenshot can tell when the first picture is shown.
    for (int x = 23; x < WIDTH; ++x)
        picture[451 * WIDTH + x] = 0xFFFFFFFF;
    for (int y = 85; y <= 451; ++y)
        picture[y * WIDTH + 23] = 0xFFFFFFFF;

    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(WIDTH, HEIGHT);
    glutCreateWindow("minimal");
    create_picture_texture(picture.data());
    glutDisplayFunc(display);
    glutKeyboardFunc(key);
    glutMainLoop();
    return 0;
}
