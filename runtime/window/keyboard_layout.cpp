/*
 * Turns keycodes into symbols with libxkbcommon, and runs typed symbols through a compose state so
 * that dead keys join the key after them. A keymap and its state must be installed first, by
 * use_keymap or use_layout; until then a key means nothing. The state then follows either
 * update_state or update_key, and press and meaning read it. press also advances the compose
 * sequence, while meaning leaves it alone. A second, US keymap serves only to look up a key by its
 * position.
 */
#include "runtime/window/keyboard_layout.h"

#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>

namespace {

// The locale whose compose table the user expects, as the C library would choose it.
std::string user_locale()
{
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        // An empty variable counts as unset: with LC_ALL="" and LANG=de_DE.UTF-8 the result is
        // de_DE.UTF-8, provided LC_CTYPE is unset or empty too.
        if (value != nullptr && value[0] != '\0') return value;
    }
    return "C";
}

xkb_compose_table* compose_table_for(xkb_context* context, const std::string& locale)
{
    xkb_compose_table* table =
        xkb_compose_table_new_from_locale(context, locale.c_str(), XKB_COMPOSE_COMPILE_NO_FLAGS);
    if (table == nullptr)
        table =
            xkb_compose_table_new_from_locale(context, "en_US.UTF-8", XKB_COMPOSE_COMPILE_NO_FLAGS);
    return table;
}

xkb_keymap* keymap_by_names(xkb_context* context, const char* layout, const char* variant)
{
    xkb_rule_names names{};
    names.rules = "evdev";
    names.model = "pc105";
    names.layout = layout;
    names.variant = variant;
    return xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
}

// Reads level 0, the symbol without Shift. Returns 0, the library's "no symbol", when the key has
// none there; of several symbols only the first counts.
uint32_t first_symbol(xkb_keymap* keymap, xkb_keycode_t key, xkb_layout_index_t layout)
{
    const xkb_keysym_t* symbols = nullptr;
    if (xkb_keymap_key_get_syms_by_level(keymap, key, layout, 0, &symbols) < 1) return 0;
    return symbols[0];
}

}  // namespace

KeyboardLayout::KeyboardLayout(const std::string& locale)
{
    context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (context_ == nullptr) return;
    // Quiet: a missing layout or compose file is handled here, not printed by the library.
    xkb_context_set_log_level(context_, XKB_LOG_LEVEL_CRITICAL);
    us_keymap_ = keymap_by_names(context_, "us", "");
    compose_table_ = compose_table_for(context_, locale.empty() ? user_locale() : locale);
    // Without a table compose_ stays null, and press then hands out every key at once, dead keys
    // included.
    if (compose_table_ != nullptr)
        compose_ = xkb_compose_state_new(compose_table_, XKB_COMPOSE_STATE_NO_FLAGS);
}

KeyboardLayout::~KeyboardLayout()
{
    // Two nulls release the current keymap and both states; the unref calls accept null, so a
    // partly built object is destroyed the same way.
    use_keymap(nullptr, nullptr);
    xkb_compose_state_unref(compose_);
    xkb_compose_table_unref(compose_table_);
    xkb_keymap_unref(us_keymap_);
    xkb_context_unref(context_);
}

// The caller gives up one reference to each argument. Passing the keymap or state already held,
// without an extra reference, would install a pointer just released.
void KeyboardLayout::use_keymap(xkb_keymap* keymap, xkb_state* state)
{
    xkb_state_unref(num_lock_state_);
    xkb_state_unref(state_);
    xkb_keymap_unref(keymap_);
    keymap_ = keymap;
    state_ = state;
    num_lock_state_ = nullptr;
    if (compose_ != nullptr) xkb_compose_state_reset(compose_);
    if (keymap_ == nullptr || state_ == nullptr) return;
    num_lock_state_ = xkb_state_new(keymap_);
    const xkb_mod_index_t num_lock = xkb_keymap_mod_get_index(keymap_, XKB_MOD_NAME_NUM);
    // The bit goes into the locked modifiers: with Num Lock at index 4 the mask is 0x10. Nothing
    // updates this state afterwards, so Shift or a real Num Lock press never reaches it.
    if (num_lock_state_ != nullptr && num_lock != XKB_MOD_INVALID)
        xkb_state_update_mask(num_lock_state_, 0, 0, 1u << num_lock, 0, 0, 0);
}

bool KeyboardLayout::use_layout(const char* layout, const char* variant)
{
    xkb_keymap* keymap = keymap_by_names(context_, layout, variant);
    // A failed compile returns before use_keymap, so the layout in use stays as it was.
    if (keymap == nullptr) return false;
    use_keymap(keymap, xkb_state_new(keymap));
    return state_ != nullptr;
}

void KeyboardLayout::update_state(uint32_t base_mods, uint32_t latched_mods, uint32_t locked_mods,
                                  int32_t base_group, int32_t latched_group, int32_t locked_group)
{
    if (state_ == nullptr) return;
    xkb_state_update_mask(state_, base_mods, latched_mods, locked_mods,
                          static_cast<xkb_layout_index_t>(base_group),
                          static_cast<xkb_layout_index_t>(latched_group),
                          static_cast<xkb_layout_index_t>(locked_group));
}

void KeyboardLayout::update_key(uint32_t keycode, bool down)
{
    // The library expects a state to be driven by single keys or by whole masks, not both: a mask
    // from update_state overwrites what the keys built up here.
    if (state_ != nullptr) xkb_state_update_key(state_, keycode, down ? XKB_KEY_DOWN : XKB_KEY_UP);
}

uint32_t KeyboardLayout::physical_symbol(uint32_t keycode) const
{
    if (us_keymap_ == nullptr) return 0;
    // Keys are named by their place on the keyboard (AD01 is the first letter key of the
    // upper row), whatever the layout and whatever numbers the server gives them.
    const char* name = xkb_keymap_key_get_name(keymap_, keycode);
    if (name == nullptr) return 0;
    // Example: the key that types z on a German layout is named AD06, and the US keymap has y at
    // AD06, so the result is y.
    const xkb_keycode_t us_key = xkb_keymap_key_by_name(us_keymap_, name);
    if (us_key == XKB_KEYCODE_INVALID) return 0;
    return first_symbol(us_keymap_, us_key, 0);
}

KeySymbols KeyboardLayout::meaning(uint32_t keycode) const
{
    KeySymbols symbols;
    if (state_ == nullptr) return symbols;
    // base ignores Shift but follows the active group, while shifted applies the whole state: the
    // A key with Shift held gives base a and shifted A.
    symbols.base = first_symbol(keymap_, keycode, xkb_state_key_get_layout(state_, keycode));
    symbols.shifted = xkb_state_key_get_one_sym(state_, keycode);
    if (num_lock_state_ != nullptr)
        symbols.keypad = xkb_state_key_get_one_sym(num_lock_state_, keycode);
    const auto active = [&](const char* name) {
        // The library returns -1 for a modifier the keymap lacks, so a plain truth test would
        // report it as active.
        return xkb_state_mod_name_is_active(state_, name, XKB_STATE_MODS_EFFECTIVE) > 0;
    };
    symbols.num_lock = active(XKB_MOD_NAME_NUM);
    symbols.ctrl = active(XKB_MOD_NAME_CTRL);
    symbols.alt = active(XKB_MOD_NAME_ALT);
    symbols.physical = physical_symbol(keycode);
    // With Ctrl the library would turn the character into a control character; the key table
    // applies Ctrl itself, by the physical key.
    if (!symbols.ctrl && !symbols.alt) symbols.character = xkb_state_key_get_utf32(state_, keycode);
    return symbols;
}

// Call it once per press: each call feeds the compose state, so a repeated call or a release
// passed here would count as another typed key. symbols is filled even when the result is false.
bool KeyboardLayout::press(uint32_t keycode, KeySymbols* symbols)
{
    *symbols = meaning(keycode);
    // Ctrl and Alt combinations skip the compose state, so a dead key already waiting still waits
    // for the next plain key.
    if (compose_ == nullptr || symbols->ctrl || symbols->alt) return true;
    if (xkb_compose_state_feed(compose_, symbols->shifted) != XKB_COMPOSE_FEED_ACCEPTED)
        return true;  // a modifier: it neither starts nor breaks a sequence
    switch (xkb_compose_state_get_status(compose_)) {
    case XKB_COMPOSE_COMPOSING:
        return false;
    case XKB_COMPOSE_COMPOSED: {
        // Dead acute followed by e arrives here as é: shifted becomes its keysym and character
        // 233. base and physical still describe the e key. The reset beforehand lets the next key
        // start afresh.
        const xkb_keysym_t composed = xkb_compose_state_get_one_sym(compose_);
        xkb_compose_state_reset(compose_);
        symbols->shifted = composed;
        symbols->character = xkb_keysym_to_utf32(composed);
        return true;
    }
    case XKB_COMPOSE_CANCELLED:
        // The dead keys before it made nothing; this key still counts as itself, and may be
        // a dead key that starts the next sequence.
        xkb_compose_state_reset(compose_);
        xkb_compose_state_feed(compose_, symbols->shifted);
        // A second dead key that opens its own sequence has to wait like the first, so nothing is
        // typed yet.
        if (xkb_compose_state_get_status(compose_) == XKB_COMPOSE_COMPOSING) return false;
        xkb_compose_state_reset(compose_);
        return true;
    case XKB_COMPOSE_NOTHING:
    default:
        return true;
    }
}
