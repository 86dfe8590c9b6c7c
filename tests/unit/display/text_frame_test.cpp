#include "display_fixture.h"

#include "runtime/display/text_frame.h"

namespace {

class TextFrame : public DisplayTest {
  protected:
    // Colour of pixel (x, y) inside the cell at 0-based column and row of the newest frame.
    static uint32_t cell_pixel(int column, int row, int x, int y, int cell_width = 8,
                               int cell_height = 16)
    {
        return frame_pixel(newest_frame(), column * cell_width + x, row * cell_height + y);
    }

    // A pixel of glyph code in font 16 that has ink, as (x, y).
    static std::pair<int, int> ink_pixel(uint8_t code)
    {
        const uint8_t* glyph = glyph_pixels(16, code);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 8; ++x)
                if (glyph[y * 8 + x]) return {x, y};
        ADD_FAILURE() << "glyph " << int(code) << " has no ink";
        return {0, 0};
    }

    static void put_cell(TestPage& page, int column, int row, uint8_t code, uint8_t attribute)
    {
        const size_t index = (size_t(row) * page.image.width + size_t(column)) * 2;
        page.bytes[index] = code;
        page.bytes[index + 1] = attribute;
    }
};

TEST_F(TextFrame, DrawsEveryGlyphPixelInItsColours)
{
    auto page = make_text_page(80, 25);
    put_cell(*page, 3, 2, 'A', 0x1E);  // yellow on blue

    attempt();

    const DisplayFrame& frame = newest_frame();
    ASSERT_EQ(frame.width, 640);
    ASSERT_EQ(frame.height, 400);
    const uint8_t* glyph = glyph_pixels(16, 'A');
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(cell_pixel(3, 2, x, y), page->palette[glyph[y * 8 + x] ? 0x0E : 0x01])
                << "x=" << x << " y=" << y;
}

TEST_F(TextFrame, WideAndShortFontsScaleTheSameGlyphs)
{
    struct Case {
        int32_t font;
        int cell_width;
        int cell_height;
        int first_glyph_row;
        const uint8_t* table;
        int glyph_rows;
    };
    const Case cases[] = {
        {8, 8, 8, 0, glyphs_8x8, 8},      {9, 16, 8, 0, glyphs_8x8, 8},
        {14, 8, 14, 1, glyphs_8x16, 16},  {15, 16, 14, 1, glyphs_8x16, 16},
        {17, 16, 16, 0, glyphs_8x16, 16},
    };
    for (const Case& c : cases) {
        reset_display_state();
        auto page = make_text_page(40, 2, c.font);
        put_cell(*page, 1, 1, 'W', 0x0F);

        attempt();

        ASSERT_EQ(newest_frame().width, 40 * c.cell_width) << "font " << c.font;
        ASSERT_EQ(newest_frame().height, 2 * c.cell_height) << "font " << c.font;
        const uint8_t* glyph = c.table + 'W' * 8 * c.glyph_rows;
        for (int y = 0; y < c.cell_height; ++y)
            for (int x = 0; x < c.cell_width; ++x) {
                const int glyph_x = c.cell_width == 16 ? x / 2 : x;
                const bool ink = glyph[(y + c.first_glyph_row) * 8 + glyph_x] != 0;
                ASSERT_EQ(cell_pixel(1, 1, x, y, c.cell_width, c.cell_height),
                          page->palette[ink ? 15 : 0])
                    << "font " << c.font << " x=" << x << " y=" << y;
            }
    }
}

TEST_F(TextFrame, BlinkingCellAlternatesEveryEightAttempts)
{
    auto page = make_text_page(80, 25);
    put_cell(*page, 0, 0, 'A', 0x80 | 0x20 | 0x07);  // blinking white on green
    const auto [x, y] = ink_pixel('A');
    const uint32_t ink = page->palette[7];
    const uint32_t paper = page->palette[2];

    int frames_built = 0;
    FrameOrder last_order = 0;
    for (int pass = 0; pass < 40; ++pass) {
        attempt();
        const bool visible = (pass / 8) % 2 == 0;
        ASSERT_EQ(cell_pixel(0, 0, x, y), visible ? ink : paper) << "pass " << pass;
        if (newest_frame().order() != last_order) ++frames_built;
        last_order = newest_frame().order();
    }
    EXPECT_EQ(frames_built, 5) << "one frame per phase, the other attempts abandoned";
}

TEST_F(TextFrame, BlinkBitSelectsBrightBackgroundWhenBlinkingIsOff)
{
    auto page = make_text_page(80, 25);
    put_cell(*page, 0, 0, ' ', 0xC1);
    display_state.text_blink_enabled = 0;
    display_state.blink_counter = 8;  // phase 1: would hide a blinking character

    attempt();
    display_state.text_blink_enabled = 1;

    EXPECT_EQ(cell_pixel(0, 0, 0, 0), page->palette[0x0C]);
}

TEST_F(TextFrame, CursorRowsFollowTheStartAndEndLines)
{
    struct Case {
        int first_line;
        int last_line;
        int cell_height;
        int first_row;  // expected; first > last means none
        int last_row;
    };
    // clang-format off
    const Case cases[] = {
        {0, 0, 16, 0, 0},     // e = 0, s = 0: row 0
        {5, 0, 16, 0, -1},    // e = 0, s != 0: none
        {9, 4, 16, 4, 15},    // 0 < e < s: rows e to H - 1
        {20, 18, 16, 0, -1},  //   starting past the cell: none
        {3, 3, 16, 3, 3},     // s = e <= 3: row s
        {7, 7, 16, 14, 14},   // s = e >= 4: the bottom row, 14 in a 16-row cell
        {7, 7, 8, 7, 7},      //   and H - 1 otherwise
        {5, 6, 16, 13, 14},   // s >= 3, e = s + 1: bottom 2
        {5, 7, 16, 12, 14},   // s >= 3, e = s + 2: bottom 3
        {5, 7, 14, 11, 13},
        {3, 9, 16, 8, 15},    // s >= 3, e > s + 2: bottom H / 2, ending at H - 1
        {3, 9, 14, 7, 13},
        {2, 3, 16, 2, 3},     // s = 2, e = 3
        {2, 4, 16, 12, 14},   // s = 2, e = 4: bottom 3
        {2, 31, 16, 2, 15},   // s = 2, e >= 5: rows 2 to H - 1
        {1, 3, 8, 1, 3},      // s <= 1, e <= 3: rows s to e
        {0, 7, 8, 0, 7},      // s <= 1, e >= 4: rows s to H - 1
        {1, 15, 16, 1, 15},
    };
    // clang-format on
    for (const Case& c : cases) {
        const CursorRows rows = cursor_rows(c.first_line, c.last_line, c.cell_height);
        const bool expect_none = c.first_row > c.last_row;
        const std::string name = "s=" + std::to_string(c.first_line) +
                                 " e=" + std::to_string(c.last_line) +
                                 " H=" + std::to_string(c.cell_height);
        if (expect_none) {
            EXPECT_GT(rows.first, rows.last) << name;
        } else {
            EXPECT_EQ(rows.first, c.first_row) << name;
            EXPECT_EQ(rows.last, c.last_row) << name;
        }
    }
}

TEST_F(TextFrame, CursorShowsInItsPhaseAndWaitsOnTheNextRowAfterAFullLine)
{
    struct Case {
        const char* name;
        int column;  // 1-based, as the page holds them
        int row;
        uint8_t wrap_state;
        int drawn_column;  // 0-based cell where the cursor must appear
        int drawn_row;
    };
    const Case cases[] = {
        {"plain", 5, 3, WRAP_NONE, 4, 2},
        {"pending wrap is not shown", 80, 3, WRAP_PENDING, 79, 2},
        {"pending wrap shown on the next row", 80, 3, WRAP_PENDING_SHOWN, 0, 3},
        {"but not past the last row", 80, 25, WRAP_PENDING_SHOWN, 79, 24},
    };
    for (const Case& c : cases) {
        reset_runtime();
        auto page = make_text_page(80, 25);
        page->image.text.cursor_visible = 1;
        page->image.text.cursor_first_line = 0;
        page->image.text.cursor_last_line = 31;  // whole cell
        page->image.text.cursor_column = static_cast<int16_t>(c.column);
        page->image.text.cursor_row = static_cast<int16_t>(c.row);
        page->image.text.wrap_state = c.wrap_state;
        put_cell(*page, c.drawn_column, c.drawn_row, ' ', 0x1E);
        const uint32_t cursor_colour = page->palette[0x0E];

        for (int pass = 0; pass < 16; ++pass) {
            attempt();
            const bool cursor_phase = pass >= 8;
            for (int y : {0, 15})
                ASSERT_EQ(cell_pixel(c.drawn_column, c.drawn_row, 3, y) == cursor_colour,
                          cursor_phase)
                    << c.name << ", pass " << pass << ", y " << y;
        }
    }
}

TEST_F(TextFrame, RedrawsOnlyChangedCellsOnACopyOfTheLastFrame)
{
    auto page = make_text_page(80, 25);
    attempt();
    // Mark an unchanged cell in the finished frame: a copy of the last frame keeps the mark,
    // a full redraw would paint it over.
    DisplayFrame& first = display_state.frame_ring[frame_ring_newest_finished()];
    first.pixels[size_t(20) * 16 * 640 + 10 * 8] = 0x12345678u;
    put_cell(*page, 79, 24, 'Z', 0x0F);

    attempt();

    ASSERT_EQ(newest_frame().order(), 2u);
    EXPECT_EQ(cell_pixel(10, 20, 0, 0), 0x12345678u);
    const auto [x, y] = ink_pixel('Z');
    EXPECT_EQ(cell_pixel(79, 24, x, y), page->palette[15]);
}

TEST_F(TextFrame, ChangedCellIsDrawnWhenTheNewestFinishedFrameIsNotTheLastOneBuilt)
{
    // Given frame 2 on screen, while the presenter still holds frame 1 as shown too: it claims
    // the newer frame before it frees the older one.
    auto page = make_text_page(80, 25);
    attempt();
    ASSERT_TRUE(frame_ring_take_for_presentation().switched);
    put_cell(*page, 1, 1, 'A', 0x0F);
    attempt();
    const int second = frame_ring_newest_finished();
    FrameStatus ready = display_state.frame_ring[second].status.load();
    ASSERT_EQ(status_state(ready), FRAME_READY);
    ASSERT_TRUE(display_state.frame_ring[second].status.compare_exchange_strong(
        ready, make_frame_status(FRAME_SHOWN, status_order(ready))));
    // Frame 3 takes the last free slot and draws B on a copy of frame 2.
    put_cell(*page, 2, 2, 'B', 0x0F);
    attempt();
    ASSERT_EQ(count_slots_in(FRAME_SHOWN), 2);
    ASSERT_EQ(count_slots_in(FRAME_READY), 1);

    // When C is typed, no slot is free: frame 4 recycles frame 3, and the newest finished
    // frame it could start from is frame 2, which has no B.
    put_cell(*page, 3, 3, 'C', 0x0F);
    attempt();

    const DisplayFrame& frame = newest_frame();
    ASSERT_EQ(frame.order(), 4u);
    for (const auto& [code, cell] : {std::pair{'A', 1}, {'B', 2}, {'C', 3}}) {
        const auto [x, y] = ink_pixel(static_cast<uint8_t>(code));
        EXPECT_EQ(cell_pixel(cell, cell, x, y), page->palette[15]) << code << " is missing";
    }
    EXPECT_TRUE(simulated_platform.dialogs.empty());
}

TEST_F(TextFrame, PaletteChangeRedrawsTheWholePage)
{
    auto page = make_text_page(80, 25);
    attempt();
    page->palette[0] = 0xFF00FF00u;

    attempt();

    ASSERT_EQ(newest_frame().order(), 2u);
    EXPECT_EQ(cell_pixel(40, 12, 0, 0), 0xFF00FF00u);
    EXPECT_EQ(cell_pixel(79, 24, 7, 15), 0xFF00FF00u);
}

TEST_F(TextFrame, MissingPreviousFrameShowsTheAlertAndDrawsEverything)
{
    auto page = make_text_page(80, 25);
    attempt();
    // As if the renderer had dropped every frame; the marks show what is not redrawn.
    for (DisplayFrame& frame : display_state.frame_ring) {
        frame.status = make_frame_status(FRAME_FREE, frame.order());
        for (int i = 0; i < frame.width * frame.height; ++i)
            frame.pixels[size_t(i)] = 0x12345678u;
    }
    put_cell(*page, 0, 0, 'Q', 0x0F);

    attempt();

    ASSERT_EQ(simulated_platform.dialogs.size(), 1u);
    EXPECT_EQ(simulated_platform.dialogs[0].text,
              "Text Screen Update: Failed to locate previous frame's data for comparison");
    EXPECT_EQ(cell_pixel(79, 24, 0, 0), page->palette[0]) << "the untouched cells were drawn too";
}

TEST_F(TextFrame, FontChangeWithTheSameCellCountRedrawsAtTheNewSize)
{
    auto page = make_text_page(80, 25, 16);
    attempt();
    page->image.text.font = 8;
    display_state.blink_counter = 8;  // something else changed, so a frame is due

    attempt();

    EXPECT_EQ(newest_frame().height, 200);
    EXPECT_TRUE(simulated_platform.dialogs.empty());
}

TEST_F(TextFrame, SoftwareLayerOffSkipsUnchangedSizes)
{
    auto page = make_text_page(80, 25);
    attempt();
    display_state.software_layer = 0;
    put_cell(*page, 0, 0, 'X', 0x0F);

    attempt();

    EXPECT_EQ(newest_frame().order(), 1u);
    EXPECT_EQ(display_state.last_produced_order.load(), 2u);
}

}  // namespace
