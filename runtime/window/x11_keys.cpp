// Key events of the program window as KeyCodes. The keymap and the keyboard's state come from
// the X server through the keyboard library (keyboard_layout.h), kept up to date from the
// server's own announcements, which arrive in order with the key events; the symbols of each
// key go to runtime/input/key_symbols.h, which decides. The code each press sent is kept per
// physical key, so its release matches even when a modifier was let go first (Break pressed,
// Pause released).
#include "runtime/window/x11_keys.h"

#include "runtime/input/key_symbols.h"
#include "runtime/input/keyboard.h"
#include "runtime/input/physical_keys.h"
#include "runtime/platform/platform.h"
#include "runtime/platform/tracked_keys_x11.h"
#include "runtime/window/keyboard_layout.h"

// X11 names its own 8-bit key number KeyCode; ours is the 32-bit key value.
#define KeyCode X11KeyCode
#include <X11/XKBlib.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon-x11.h>
#undef KeyCode

#include <cstdio>
#include <memory>

namespace {

struct X11Keys {
    unsigned num_lock_mask = Mod2Mask;  // the modifier bit Num Lock sets on this server
    bool detectable_repeat = false;
    PhysicalKeys held;  // by X key number
    std::unique_ptr<KeyboardLayout> keyboard;
    xcb_connection_t* connection = nullptr;  // the toolkit's, under its Xlib display
    int xkb_event_type = -1;                 // the keyboard extension's events; -1: none
};
X11Keys keys;

// The server's keymap of its core keyboard and the state to go with it, read anew.
void load_server_keymap()
{
    if (keys.keyboard == nullptr || keys.connection == nullptr) return;
    const int32_t device = xkb_x11_get_core_keyboard_device_id(keys.connection);
    if (device == -1) return;
    xkb_keymap* keymap = xkb_x11_keymap_new_from_device(keys.keyboard->context(), keys.connection,
                                                        device, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keymap == nullptr) return;  // the one in use stays
    keys.keyboard->use_keymap(keymap,
                              xkb_x11_state_new_from_device(keymap, keys.connection, device));
}

// Without the keyboard extension (a server without XKB): Xlib's own lookup, US rules.
KeySymbols core_symbols_of(XKeyEvent event)
{
    KeySymbols symbols;
    symbols.base = static_cast<uint32_t>(XLookupKeysym(&event, 0));
    symbols.ctrl = (event.state & ControlMask) != 0;
    symbols.alt = (event.state & Mod1Mask) != 0;
    symbols.num_lock = (event.state & keys.num_lock_mask) != 0;
    event.state &= ~static_cast<unsigned>(ControlMask);
    char text[8];
    KeySym shifted = NoSymbol;
    XLookupString(&event, text, sizeof text, &shifted, nullptr);
    symbols.shifted = static_cast<uint32_t>(shifted);
    event.state = keys.num_lock_mask;
    symbols.keypad = static_cast<uint32_t>(XLookupKeysym(&event, 1));  // a keypad key's digit
    return symbols;
}

KeySymbols meaning_of(const XKeyEvent& event)
{
    if (keys.keyboard != nullptr && keys.keyboard->has_keymap())
        return keys.keyboard->meaning(event.keycode);
    return core_symbols_of(event);
}

bool is_repeat_release(const XKeyEvent& release, const XEvent* next)
{
    if (keys.detectable_repeat || next == nullptr) return false;
    return next->type == KeyPress && next->xkey.keycode == release.keycode &&
           next->xkey.time == release.time;
}

}  // namespace

int start_x11_keys(Display* display)
{
    // A held key must repeat as presses alone: with the usual release-press pairs, every
    // repeat of Insert would look like a fresh press and toggle again.
    Bool supported = False;
    keys.detectable_repeat = XkbSetDetectableAutoRepeat(display, True, &supported) && supported;
    if (const unsigned mask = XkbKeysymToModifiers(display, XK_Num_Lock); mask != 0)
        keys.num_lock_mask = mask;

    int opcode = 0, event_base = 0, error_base = 0;
    int major = XkbMajorVersion, minor = XkbMinorVersion;
    if (!XkbQueryExtension(display, &opcode, &event_base, &error_base, &major, &minor)) {
        std::fputs("trajectory: the display has no keyboard extension; keys follow the US "
                   "layout\n",
                   stderr);
        return -1;
    }
    keys.connection = XGetXCBConnection(display);
    if (keys.connection == nullptr ||
        !xkb_x11_setup_xkb_extension(
            keys.connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
            XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
        return -1;
    keys.keyboard = std::make_unique<KeyboardLayout>();
    // Asked for before the keymap and state are read, so a change in between is announced too.
    const unsigned long keymap_changes = XkbNewKeyboardNotifyMask | XkbMapNotifyMask;
    XkbSelectEvents(display, XkbUseCoreKbd, keymap_changes, keymap_changes);
    const unsigned long state_changes =
        XkbModifierStateMask | XkbModifierBaseMask | XkbModifierLatchMask | XkbModifierLockMask |
        XkbGroupStateMask | XkbGroupBaseMask | XkbGroupLatchMask | XkbGroupLockMask;
    XkbSelectEventDetails(display, XkbUseCoreKbd, XkbStateNotify, state_changes, state_changes);
    load_server_keymap();
    keys.xkb_event_type = event_base;
    return event_base;
}

void handle_x11_keyboard_event(const XEvent& event)
{
    const auto& xkb = reinterpret_cast<const XkbEvent&>(event);
    if (keys.keyboard == nullptr) return;
    switch (xkb.any.xkb_type) {
    case XkbStateNotify: {
        const XkbStateNotifyEvent& state = xkb.state;
        keys.keyboard->update_state(state.base_mods, state.latched_mods, state.locked_mods,
                                    state.base_group, state.latched_group, state.locked_group);
        break;
    }
    case XkbNewKeyboardNotify:
    case XkbMapNotify:
        // Another layout, or the same one sent again: keys held keep the codes they sent.
        load_server_keymap();
        break;
    default:
        break;
    }
}

void handle_x11_key(const XEvent& event, const XEvent* next)
{
    const XKeyEvent& key = event.xkey;
    if (event.type == KeyPress) {
        KeySymbols symbols;
        const bool typed = keys.keyboard != nullptr && keys.keyboard->has_keymap()
                               ? keys.keyboard->press(key.keycode, &symbols)
                               : (symbols = core_symbols_of(key), true);
        // A dead key waiting for the next one types nothing yet.
        physical_key_down(keys.held, key.keycode, typed ? key_code_for_symbols(symbols) : 0);
    } else if (event.type == KeyRelease && !is_repeat_release(key, next)) {
        // A key pressed before the window existed (Ctrl held at start-up) has no code yet.
        const KeyCode now =
            physical_key_held(keys.held, key.keycode) ? 0 : key_code_for_symbols(meaning_of(key));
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
    const platform::HeldKeys state = platform::held_keys_in_map(display, map);
    release_keys_not_held(state, key_down_table_changes());
}
