// runtime/base/code_page_437.h
// The character set of every text of the runtime: code page 437, one byte a glyph. A character
// typed on a keyboard of any layout arrives as a Unicode code point and is stored as its byte
// here, or not at all when the code page has no glyph for it. Constant data, any thread.
#pragma once

#include <cstdint>

// The Unicode character the glyph of a byte shows (byte 0 is U+0000, an empty cell).
char32_t code_page_437_character(uint8_t byte);

// The byte whose glyph is the character, or -1 when no glyph of the code page shows it. The
// control characters U+0001 to U+001F and U+007F have none: the glyphs at those bytes are
// pictures (smileys, arrows, the section sign), which map back from their own characters.
int code_page_437_byte(char32_t character);
