// The screen-mode table: the one place that says what each mode is.
#include "runtime/screen/screen_modes.h"

#include "runtime/screen/image.h"

#include <array>
#include <cstddef>
#include <iterator>

namespace {

using CR = ColourRule;
using PK = PaletteKind;
using CK = CursorKind;
constexpr uint32_t ANY = ANY_COLOUR;

// clang-format off
// mode, selectable, width, height, bits, bytes, font, foreground, background, aspect,
//   third allowed, foreground max, background max, colour rule, palette, cursor, tall text rows,
//   page in the fixed buffer
constexpr ScreenMode SCREEN_MODES[] = {
    {0,          true,  80,  25,  16, 2, 16, 7,           0,           1.0,
        true,  31,  15,  CR::TEXT_CELLS,       PK::STANDARD_16,  CK::CELL_LINES,  0, false},
    {1,          true,  320, 200, 2,  1, 8,  3,           0,           5.0 / 6.0,
        false, 15,  ANY, CR::FOUR_COLOUR_SETS, PK::FOUR_COLOURS, CK::SOLID_BLOCK, 0, false},
    {2,          true,  640, 200, 1,  1, 8,  1,           0,           5.0 / 12.0,
        false, 1,   15,  CR::BORDER_FROM_256,  PK::TWO_COLOURS,  CK::SOLID_BLOCK, 0, false},
    {7,          true,  320, 200, 4,  1, 8,  15,          0,           5.0 / 6.0,
        false, 15,  15,  CR::BORDER_FROM_256,  PK::STANDARD_16,  CK::SOLID_BLOCK, 0, false},
    {8,          true,  640, 200, 4,  1, 8,  15,          0,           5.0 / 12.0,
        false, 15,  15,  CR::BORDER_FROM_256,  PK::STANDARD_16,  CK::SOLID_BLOCK, 0, false},
    {9,          true,  640, 350, 4,  1, 14, 15,          0,           35.0 / 48.0,
        false, 15,  63,  CR::BORDER_FROM_64,   PK::SIXTEEN_OF_64, CK::SOLID_BLOCK, 43, false},
    {10,         true,  640, 350, 2,  1, 14, 3,           0,           35.0 / 48.0,
        false, 3,   8,   CR::BLINK_ENTRY,      PK::MODE10_BLINK, CK::SOLID_BLOCK, 43, false},
    {11,         true,  640, 480, 1,  1, 16, 1,           0,           1.0,
        false, 1,   1,   CR::STORE,            PK::TWO_COLOURS,  CK::SOLID_BLOCK, 60, false},
    {12,         true,  640, 480, 4,  1, 16, 15,          0,           1.0,
        false, 15,  15,  CR::STORE,            PK::STANDARD_16,  CK::SOLID_BLOCK, 60, false},
    {13,         true,  320, 200, 8,  1, 8,  15,          0,           5.0 / 6.0,
        false, 255, 255, CR::STORE,            PK::STANDARD_256, CK::SOLID_BLOCK, 0, true},
    {MODE_256,   false, 0,   0,   8,  1, 16, 15,          0,           1.0,
        false, 255, 255, CR::STORE,            PK::STANDARD_256, CK::BAR,         0, false},
    {MODE_32BIT, false, 0,   0,   32, 4, 16, 0xFFFFFFFFu, 0xFF000000u, 1.0,
        false, ANY, ANY, CR::STORE,            PK::NONE,         CK::BAR,         0, false},
};
// clang-format on

}  // namespace

namespace {

// The row of each numbered mode 0 to 13, found once at compile time: circles look their mode
// up on every call, so the common modes cost an index instead of a search.
constexpr int SMALL_MODES = 14;
constexpr std::array<int8_t, SMALL_MODES> SMALL_MODE_ROWS = [] {
    std::array<int8_t, SMALL_MODES> rows{};
    rows.fill(-1);
    for (size_t i = 0; i < std::size(SCREEN_MODES); ++i)
        if (SCREEN_MODES[i].mode >= 0 && SCREEN_MODES[i].mode < SMALL_MODES)
            rows[static_cast<size_t>(SCREEN_MODES[i].mode)] = static_cast<int8_t>(i);
    return rows;
}();

}  // namespace

const ScreenMode* screen_mode_info(int32_t mode)
{
    if (mode >= 0 && mode < SMALL_MODES) {
        const int row = SMALL_MODE_ROWS[static_cast<size_t>(mode)];
        return row < 0 ? nullptr : &SCREEN_MODES[row];
    }
    for (const ScreenMode& row : SCREEN_MODES)
        if (row.mode == mode) return &row;
    return nullptr;
}

bool palette_blinks(int32_t mode)
{
    const ScreenMode* row = screen_mode_info(mode);
    return row != nullptr && row->palette == PaletteKind::MODE10_BLINK;
}
