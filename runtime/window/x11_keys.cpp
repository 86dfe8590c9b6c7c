// Key events of the program window as KeyCodes. The symbols are read off the X event and
// runtime/input/key_symbols.h decides; the code each press sent is kept per physical key, so
// its release matches even when a modifier was let go first (Break pressed, Pause released).
#include "runtime/window/x11_keys.h"

#include "runtime/input/key_symbols.h"
#include "runtime/input/keyboard.h"
#include "runtime/input/physical_keys.h"
#include "runtime/platform/platform.h"

// X11 names its own 8-bit key number KeyCode; ours is the 32-bit key value.
#define KeyCode X11KeyCode
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#undef KeyCode

namespace {

struct X11Keys {
    unsigned num_lock_mask = Mod2Mask;  // the modifier bit Num Lock sets on this server
    bool detectable_repeat = false;
    PhysicalKeys held;  // by X key number
};
X11Keys keys;

KeySymbols symbols_of(XKeyEvent event)
{
    KeySymbols symbols;
    const auto key = static_cast<X11KeyCode>(event.keycode);
    symbols.base = static_cast<uint32_t>(XkbKeycodeToKeysym(event.display, key, 0, 0));
    symbols.ctrl = (event.state & ControlMask) != 0;
    symbols.num_lock = (event.state & keys.num_lock_mask) != 0;

    // Ctrl is left to the key table: X11 would turn Ctrl+Return into a line feed and Ctrl+A
    // into a control character, and the table would then apply Ctrl a second time.
    event.state &= ~static_cast<unsigned>(ControlMask);
    char text[8];
    KeySym shifted = NoSymbol;
    XLookupString(&event, text, sizeof text, &shifted, nullptr);
    symbols.shifted = static_cast<uint32_t>(shifted);

    unsigned int consumed = 0;
    KeySym keypad = NoSymbol;
    if (XkbLookupKeySym(event.display, key, keys.num_lock_mask, &consumed, &keypad))
        symbols.keypad = static_cast<uint32_t>(keypad);
    return symbols;
}

bool is_repeat_release(const XKeyEvent& release, const XEvent* next)
{
    if (keys.detectable_repeat || next == nullptr) return false;
    return next->type == KeyPress && next->xkey.keycode == release.keycode &&
           next->xkey.time == release.time;
}

}  // namespace

void start_x11_keys(Display* display)
{
    // A held key must repeat as presses alone: with the usual release-press pairs, every
    // repeat of Insert would look like a fresh press and toggle again.
    Bool supported = False;
    keys.detectable_repeat = XkbSetDetectableAutoRepeat(display, True, &supported) && supported;
    if (const unsigned mask = XkbKeysymToModifiers(display, XK_Num_Lock); mask != 0)
        keys.num_lock_mask = mask;
}

void handle_x11_key(const XEvent& event, const XEvent* next)
{
    const XKeyEvent& key = event.xkey;
    if (event.type == KeyPress) {
        physical_key_down(keys.held, key.keycode, key_code_for_symbols(symbols_of(key)));
    } else if (event.type == KeyRelease && !is_repeat_release(key, next)) {
        // A key pressed before the window existed (Ctrl held at start-up) has no code yet.
        const KeyCode now =
            physical_key_held(keys.held, key.keycode) ? 0 : key_code_for_symbols(symbols_of(key));
        physical_key_up(keys.held, key.keycode, now);
    }
}

void release_keys_up_in(Display* display, const char (&map)[32])
{
    const auto down = [&](unsigned code) {
        return code != 0 && code < 256 && (map[code / 8] & (1 << (code % 8))) != 0;
    };
    // Keys pressed in this window and released elsewhere.
    for (unsigned code = 0; code < PHYSICAL_KEY_COUNT; ++code) {
        if (physical_key_held(keys.held, code) && !down(code)) physical_key_up(keys.held, code, 0);
    }
    // Modifiers the key-down table holds from before the window existed.
    const auto held = [&](KeySym symbol) { return down(XKeysymToKeycode(display, symbol)); };
    platform::HeldKeys state;
    state.scroll_lock = held(XK_Scroll_Lock);
    state.left_shift = held(XK_Shift_L);
    state.right_shift = held(XK_Shift_R);
    state.left_ctrl = held(XK_Control_L);
    state.right_ctrl = held(XK_Control_R);
    state.left_alt = held(XK_Alt_L);
    state.right_alt = held(XK_Alt_R);
    release_keys_not_held(state, key_down_table_changes());
}
