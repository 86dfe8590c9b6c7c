// The toolkit's key callbacks: read the modifiers, translate, forward. WindowThread only.
#include "runtime/window/key_callbacks.h"

#include "runtime/input/keyboard.h"
#include "runtime/input/toolkit_keys.h"

#include <GL/freeglut.h>

namespace {

// glutGetModifiers answers only while an input callback runs, so this must be called from inside
// one and not later from a timer or a queue.
KeyCode translate_with_modifiers(unsigned char key)
{
    const int modifiers = glutGetModifiers();
    return translate_toolkit_key(key, (modifiers & GLUT_ACTIVE_CTRL) != 0,
                                 (modifiers & GLUT_ACTIVE_SHIFT) != 0);
}

}  // namespace

void on_key_press(unsigned char key, int, int) { process_key_down(translate_with_modifiers(key)); }

void on_key_release(unsigned char key, int, int) { process_key_up(translate_with_modifiers(key)); }

void on_special_press(int key, int, int)
{
    // Zero means the key has no code, and nothing is forwarded. The release handler makes the same
    // test, so such a key sends neither a press nor a release.
    if (const KeyCode code = translate_special_key(key); code != 0) process_key_down(code);
}

void on_special_release(int key, int, int)
{
    if (const KeyCode code = translate_special_key(key); code != 0) process_key_up(code);
}
