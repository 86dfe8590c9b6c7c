// Prints the program's own 8 x 16 glyphs, so the window tests can compare a cell on the screen
// with the font: one line per pixel row, '#' ink and '.' paper, 16 lines per glyph.
//   glyph_rows <byte>...   bytes of code page 437, 0 to 255
#include "runtime/text/fonts.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    prepare_glyph_tables();
    for (int i = 1; i < argc; ++i) {
        const long code = std::strtol(argv[i], nullptr, 0);
        const uint8_t* pixels = glyph_pixels(16, static_cast<int>(code));
        if (pixels == nullptr) {
            std::fprintf(stderr, "glyph_rows: no glyph %s\n", argv[i]);
            return 2;
        }
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 8; ++x)
                std::putchar(pixels[y * 8 + x] != 0 ? '#' : '.');
            std::putchar('\n');
        }
    }
    return 0;
}
