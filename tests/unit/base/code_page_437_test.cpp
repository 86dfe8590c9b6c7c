// The code page of every text, from byte to character and back.
#include "runtime/base/code_page_437.h"

#include <gtest/gtest.h>

#include <set>

TEST(CodePage437, EveryByteComesBackFromItsCharacter)
{
    std::set<char32_t> seen;
    for (int byte = 0; byte < 256; ++byte) {
        const char32_t character = code_page_437_character(static_cast<uint8_t>(byte));
        EXPECT_TRUE(seen.insert(character).second)
            << "two bytes show U+" << std::hex << static_cast<uint32_t>(character);
        EXPECT_EQ(code_page_437_byte(character), byte) << "byte " << byte;
    }
}

TEST(CodePage437, TypedCharactersFindTheirGlyphs)
{
    struct Case {
        char32_t character;
        int byte;  // -1: no glyph
    };
    const Case cases[] = {
        {U'a', 'a'},
        {U'~', '~'},
        {U'ä', 0x84},
        {U'ö', 0x94},
        {U'ü', 0x81},
        {U'ß', 0xE1},
        {U'Ä', 0x8E},
        {U'Ö', 0x99},
        {U'Ü', 0x9A},
        {U'§', 0x15},
        {U'°', 0xF8},
        {U'é', 0x82},
        {U'±', 0xF1},
        {U'²', 0xFD},
        {U'µ', 0xE6},
        {U'½', 0xAB},
        {U'¼', 0xAC},
        {U'¡', 0xAD},
        {U'¿', 0xA8},
        {U'£', 0x9C},
        {U'¥', 0x9D},
        {U'·', 0xFA},
        {U'¬', 0xAA},
        {U'«', 0xAE},
        {U'»', 0xAF},
        {U'Σ', 0xE4},
        {U'ç', 0x87},
        {U'ñ', 0xA4},
        {U'Ç', 0x80},
        // No glyph: nothing may be stored for them.
        {U'€', -1},
        {U'¤', -1},
        {U'³', -1},
        {U'ð', -1},
        {U'Ø', -1},
        {0x1F600, -1},  // beyond the Basic Multilingual Plane
        // Control characters come from named keys, never as typed characters.
        {0x0D, -1},
        {0x1B, -1},
        {0x7F, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(code_page_437_byte(c.character), c.byte)
            << "U+" << std::hex << static_cast<uint32_t>(c.character);
}
