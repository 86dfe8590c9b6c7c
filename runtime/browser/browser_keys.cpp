// The page's key events as the keyboard layer's: each press and release of a physical key
// becomes process_key_down or process_key_up through dom_keys.h, with the code each press sent
// kept per physical key so its release matches (runtime/input/physical_keys.h). The lock
// states and held modifiers each event reports go to the platform, where the main loop's
// lock-key pass reads them. Page's main thread only.
#include "runtime/browser/dom_keys.h"
#include "runtime/input/key_codes.h"
#include "runtime/input/keyboard.h"
#include "runtime/input/physical_keys.h"
#include "runtime/platform/platform_web.h"

#include <emscripten/emscripten.h>

#include <string_view>

namespace {

// The keyboard as this page's events tell it. Page's main thread only.
struct BrowserKeys {
    PhysicalKeys held;  // by dom_physical_key number
    platform::HeldKeys tracked;
};
BrowserKeys keys;

// The event's flags, as browser_page.js packs them.
constexpr int FLAG_CTRL = 1;
constexpr int FLAG_ALT = 2;
constexpr int FLAG_ALT_GRAPH = 4;
constexpr int FLAG_NUM_LOCK = 8;
constexpr int FLAG_CAPS_LOCK = 16;
constexpr int FLAG_SCROLL_LOCK = 32;

void note_tracked_key(std::string_view code, bool down)
{
    for (size_t i = 0; i < platform::TRACKED_KEY_COUNT; ++i)
        if (TRACKED_KEY_CODES_DOM[i] == code) keys.tracked.down[i] = down;
}

}  // namespace

extern "C" {

// One keydown (down = 1, also for each repeat) or keyup. Returns 1 when the key is the
// program's, so the page does nothing else with it.
EMSCRIPTEN_KEEPALIVE int browser_key_event(int down, const char* code, const char* key, int flags)
{
    DomKeyEvent event;
    event.code = code;
    event.key = key;
    event.ctrl = (flags & FLAG_CTRL) != 0;
    event.alt = (flags & FLAG_ALT) != 0;
    event.alt_graph = (flags & FLAG_ALT_GRAPH) != 0;
    event.num_lock = (flags & FLAG_NUM_LOCK) != 0;

    platform::LockKeys locks;
    locks.caps = (flags & FLAG_CAPS_LOCK) != 0;
    locks.num = event.num_lock;
    locks.scroll = (flags & FLAG_SCROLL_LOCK) != 0;
    note_tracked_key(event.code, down != 0);
    platform::note_keyboard_state(locks, keys.tracked);

    const unsigned physical = dom_physical_key(event.code);
    if (physical == 0) return 0;  // a key the runtime does not know: the browser's
    const KeyCode meaning = dom_key_code(event);
    if (down != 0)
        physical_key_down(keys.held, physical, meaning);
    else
        physical_key_up(keys.held, physical, meaning);
    return 1;
}

// What a device's on-screen keyboard typed (an input event's text): each character pressed
// and let go as its key, through the same path as a physical key's events, under the lock
// states the last physical key reported.
EMSCRIPTEN_KEEPALIVE void browser_type_text(const char* text)
{
    const platform::LockKeys locks = platform::lock_keys();
    const int flags = (locks.num ? FLAG_NUM_LOCK : 0) | (locks.caps ? FLAG_CAPS_LOCK : 0) |
                      (locks.scroll ? FLAG_SCROLL_LOCK : 0);
    // Each code is one of dom_keys' literals, so its view ends where a C string would.
    for (const DomTypedKey& key : dom_typed_keys(text)) {
        browser_key_event(1, key.code.data(), key.key.c_str(), flags);
        browser_key_event(0, key.code.data(), key.key.c_str(), flags);
    }
}

// Focus lost, the page hidden, or a dialog took the keys: every held key goes up.
EMSCRIPTEN_KEEPALIVE void browser_release_keys()
{
    for (unsigned physical = 0; physical < PHYSICAL_KEY_COUNT; ++physical)
        if (physical_key_held(keys.held, physical)) physical_key_up(keys.held, physical, 0);
    keys.tracked = {};
    platform::note_keyboard_state(platform::lock_keys(), keys.tracked);
    release_keys_not_held(keys.tracked, key_down_table_changes());
}

}  // extern "C"
