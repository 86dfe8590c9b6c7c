// The tracked keys stand in four lists that must agree row by row: platform::TrackedKey, their
// X symbols (the desktop reads the keyboard's map by them), their KeyboardEvent.code (the page's
// events) and their KeyCodes (the keyboard layer). Each row is tied through the decisions every
// key goes through: a symbol's KeyCode by key_symbols.h, an event's symbol and KeyCode by
// dom_keys.h.
#include "runtime/browser/dom_keys.h"
#include "runtime/input/key_codes.h"
#include "runtime/input/key_symbols.h"
#include "runtime/platform/platform.h"
#include "runtime/platform/tracked_keys_x11.h"

#include <gtest/gtest.h>

#include <iterator>

namespace {

using platform::TrackedKey;

TEST(TrackedKeys, EachRowNamesOneKeyInEveryList)
{
    struct Row {
        TrackedKey key;
        KeyCode code;
        const char* dom_key;  // KeyboardEvent.key of a press of it
    };
    const Row rows[] = {
        {TrackedKey::SCROLL_LOCK, KEY_SCROLL_LOCK, "ScrollLock"},
        {TrackedKey::LEFT_SHIFT, KEY_LEFT_SHIFT, "Shift"},
        {TrackedKey::RIGHT_SHIFT, KEY_RIGHT_SHIFT, "Shift"},
        {TrackedKey::LEFT_CTRL, KEY_LEFT_CTRL, "Control"},
        {TrackedKey::RIGHT_CTRL, KEY_RIGHT_CTRL, "Control"},
        {TrackedKey::LEFT_ALT, KEY_LEFT_ALT, "Alt"},
        {TrackedKey::RIGHT_ALT, KEY_RIGHT_ALT, "Alt"},
    };
    ASSERT_EQ(std::size(rows), platform::TRACKED_KEY_COUNT);
    for (const Row& row : rows) {
        const auto i = static_cast<size_t>(row.key);
        ASSERT_LT(i, platform::TRACKED_KEY_COUNT);
        EXPECT_EQ(TRACKED_KEY_CODES[i], row.code) << "row " << i << ": the KeyCode list";

        // The desktop: the key its X symbol names.
        const uint32_t symbol = platform::TRACKED_KEY_SYMBOLS[i];
        KeySymbols pressed;
        pressed.base = symbol;
        pressed.shifted = symbol;
        EXPECT_EQ(key_code_for_symbols(pressed), row.code)
            << "row " << i << ": the X symbol 0x" << std::hex << symbol;

        // The page: the physical key its DOM code names is the one with that X symbol.
        DomKeyEvent event;
        event.code = TRACKED_KEY_CODES_DOM[i];
        event.key = row.dom_key;
        EXPECT_EQ(dom_key_symbols(event).base, symbol)
            << "row " << i << ": the DOM code \"" << event.code << "\"";
        EXPECT_EQ(dom_key_code(event), row.code)
            << "row " << i << ": the DOM code \"" << event.code << "\"";
    }
}

}  // namespace
