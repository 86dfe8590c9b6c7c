// runtime/screen/screen_modes.h
// What a screen mode is: one row per mode (the numbered screen modes and the two off-screen
// image kinds, 256-colour and 32-bit) with every property that making an image, its default
// palette and colours, set_color, circles and the line editor's cursor need. The table is
// constant; any thread may read it. A new mode is one new row here, plus its palette kind
// in default_palette if it needs a new one.
#pragma once

#include <cstdint>

// The default palette a mode's images start with (see default_palette).
enum class PaletteKind {
    NONE,           // 32-bit images: colours are stored as they are
    STANDARD_16,    // the sixteen standard colours
    STANDARD_256,   // the whole 256-colour table
    FOUR_COLOURS,   // standard colours 0, 3, 5, 7; set_color picks the set
    TWO_COLOURS,    // black and white, stored without alpha
    SIXTEEN_OF_64,  // sixteen entries chosen from the 64-colour table
    MODE10_BLINK,   // indices into MODE10_COLOURS, which frame production blinks between
};

// What set_color does with its colours beyond storing the foreground.
enum class ColourRule {
    STORE,             // foreground and background are stored in the image
    TEXT_CELLS,        // the background keeps its low three bits (the cell's paper)
    BORDER_FROM_256,   // the background sets palette entry 0 from the 256-colour table
    BORDER_FROM_64,    // the background sets palette entry 0 from the 64-colour table
    BLINK_ENTRY,       // the background sets palette entry 4 (an index into MODE10_COLOURS)
    FOUR_COLOUR_SETS,  // the foreground sets palette entry 0, the background's bit 0 picks the set
};

// The line editor's cursor on a page of this mode.
enum class CursorKind {
    CELL_LINES,   // text pages: frame production draws the cursor's scan lines
    SOLID_BLOCK,  // an XOR block of one character cell
    BAR,          // a blinking XOR bar one pixel wide
};

constexpr uint8_t TEXT_CELL_BYTES = 2;        // bytes_per_pixel of text pages: character, attribute
constexpr uint32_t ANY_COLOUR = 0xFFFFFFFFu;  // a colour limit that refuses nothing

struct ScreenMode {
    int32_t mode;
    bool selectable;          // set_screen_mode accepts it; the others are image kinds only
    uint16_t width;           // pixels of a screen page; columns of the default text screen
    uint16_t height;          // pixels of a screen page; rows of the default text screen
    uint8_t bits_per_pixel;   // 1, 2, 4 or 8 indexed; 16 text cells; 32 colours as they are
    uint8_t bytes_per_pixel;  // 1 indexed, 2 text cell, 4 for 32-bit images
    int32_t font;             // default font number
    uint32_t foreground;      // default colours, as an index or 0xAARRGGBB
    uint32_t background;
    double aspect;              // default circle aspect (height / width of a round circle)
    bool third_colour_allowed;  // set_color: text pages ignore it, every other mode refuses it
    uint32_t foreground_max;    // set_color: largest foreground accepted
    uint32_t background_max;    // set_color: largest background accepted
    ColourRule colour_rule;     // set_color: where the colours go
    PaletteKind palette;        // default palette
    CursorKind cursor;          // line editor's cursor
    uint16_t tall_text_rows;    // a text screen of 80 x this keeps its rows (font 8); 0 none
    bool fixed_page_buffer;     // its one page lives in the screen's fixed buffer, not the heap
};

// The row of a mode number, or null for a number that names no mode.
const ScreenMode* screen_mode_info(int32_t mode);

// Whether the pictures of a mode's pages change with the clock by themselves: their palette
// blinks (PaletteKind::MODE10_BLINK). False for a number that names no mode.
bool palette_blinks(int32_t mode);
