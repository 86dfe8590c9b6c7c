// runtime/window/keyboard_layout.h
// The keyboard as the desktop describes it: the keymap of the user's layout, the state of its
// modifiers, levels and groups, and the compose table of the user's locale for dead keys, all
// through the keyboard library the desktops themselves use. Turns one key into the symbols
// runtime/input/key_symbols.h decides on. Needs no display: the X11 side (x11_keys.cpp) hands
// in the server's keymap and state, a test compiles a layout by its name and presses keys.
// WindowThread only.
#pragma once

#include "runtime/input/key_symbols.h"

#include <cstdint>
#include <string>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;
struct xkb_compose_table;
struct xkb_compose_state;

class KeyboardLayout {
  public:
    // locale: the compose table's; empty: the user's (LC_ALL, LC_CTYPE, LANG, in that order),
    // with the en_US.UTF-8 table when that locale has none.
    explicit KeyboardLayout(const std::string& locale = {});
    ~KeyboardLayout();
    KeyboardLayout(const KeyboardLayout&) = delete;
    KeyboardLayout& operator=(const KeyboardLayout&) = delete;

    xkb_context* context() const { return context_; }
    bool has_keymap() const { return keymap_ != nullptr; }
    bool has_compose() const { return compose_ != nullptr; }

    // Takes over a keymap and its state (the user switched layouts, or the server sent the
    // keymap again); a dead key waiting is forgotten.
    void use_keymap(xkb_keymap* keymap, xkb_state* state);
    // Compiles a layout by its names (layout "de", variant "nodeadkeys" ...); false when the
    // keyboard data has no such layout.
    bool use_layout(const char* layout, const char* variant = "");

    // The server's modifier and group state, as it announces each change.
    void update_state(uint32_t base_mods, uint32_t latched_mods, uint32_t locked_mods,
                      int32_t base_group, int32_t latched_group, int32_t locked_group);
    // Without a server (tests): the state follows the keys pressed and released here.
    void update_key(uint32_t keycode, bool down);

    // The symbols of a press of keycode, the dead keys before it composed in. False while a
    // dead key waits for the next key (nothing is typed yet).
    bool press(uint32_t keycode, KeySymbols* symbols);
    // What keycode means now, without touching a dead key that waits (a release, say).
    KeySymbols meaning(uint32_t keycode) const;

  private:
    uint32_t physical_symbol(uint32_t keycode) const;

    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* state_ = nullptr;
    // The same keymap with Num Lock alone on: what a keypad key is, whatever the lock state.
    xkb_state* num_lock_state_ = nullptr;
    // The US layout, for the key table's Ctrl and Alt columns by physical key.
    xkb_keymap* us_keymap_ = nullptr;
    xkb_compose_table* compose_table_ = nullptr;
    xkb_compose_state* compose_ = nullptr;
};
