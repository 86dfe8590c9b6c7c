// Blending on 32-bit images: the lookup tables appear only when a write truly blends, and the
// values they give are those of the blending formula.
#include "screen_fixture.h"

#include "runtime/screen/detail/screen_state.h"
#include "runtime/screen/pixel_store.h"

#include <cmath>

namespace {

// The formula the tables hold, written out independently: each channel is
// round(a x source + (1 - a) x destination) with a = A / 255 in single precision, halves to
// even; alpha 127 and 128 average the two without carries; the new alpha is
// round(255 x (1 - (1 - A/255) x (1 - D/255))).
uint32_t reference_blend(uint32_t destination, uint32_t colour)
{
    const uint32_t alpha = colour >> 24;
    if (alpha == 0) return destination;
    if (alpha == 255) return colour;
    const long double a = static_cast<float>(alpha) / 255.0f;
    const long double d_alpha = static_cast<float>(destination >> 24) / 255.0f;
    uint32_t result = static_cast<uint32_t>(std::nearbyintl(255 * (1 - (1 - a) * (1 - d_alpha))))
                      << 24;
    for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t s = (colour >> shift) & 0xFF;
        const uint32_t d = (destination >> shift) & 0xFF;
        const uint32_t c = alpha == 127 || alpha == 128
                               ? ((s & 0xFE) + (d & 0xFE)) / 2
                               : static_cast<uint32_t>(std::nearbyintl(a * s + (1 - a) * d));
        result |= c << shift;
    }
    return result;
}

class Blending : public ScreenTest {
  protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        release_blend_tables();  // as in a process that has not blended yet
    }
};

TEST_F(Blending, TablesAreBuiltByTheFirstWriteThatBlends)
{
    // Given a 32-bit image, made as start-up makes its two built-in pictures
    set_screen_mode(12, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
    const ImageHandle image = new_image(4, 4, MODE_32BIT, IMAGE_FIRST_GIVEN);
    ASSERT_EQ(pending(), ERROR_NONE);
    set_write_image(image);
    set_read_image(image);
    EXPECT_FALSE(blend_tables_built()) << "making a 32-bit image needs no tables";

    // When it is drawn on only with colours that need no blending
    write_pixel(0, 0, 0xFF102030);  // opaque: stored
    write_pixel(1, 0, 0x00FFFFFF);  // transparent: the pixel stays
    draw_line(0, 1, 3, 3, 0xFF405060, LINE_KIND_FILLED_BOX, 0xFFFF,
              LINE_START | LINE_COLOUR);  // an opaque filled box
    current_pages.write_image->blend_off = 1;
    write_pixel(2, 0, 0x40FFFFFF);  // blending switched off: stored as it is
    current_pages.write_image->blend_off = 0;
    EXPECT_FALSE(blend_tables_built()) << "no write has blended yet";
    EXPECT_EQ(read_pixel(0, 0), 0xFF102030u);
    EXPECT_EQ(read_pixel(2, 0), 0x40FFFFFFu);
    EXPECT_EQ(read_pixel(3, 3), 0xFF405060u);

    // Then the first write that blends builds them, and blends as the formula says
    write_pixel(0, 0, 0x40FF0000);
    EXPECT_TRUE(blend_tables_built());
    EXPECT_EQ(read_pixel(0, 0), reference_blend(0xFF102030, 0x40FF0000));
    // A translucent filled box blends every pixel of it the same way
    draw_line(0, 1, 3, 3, 0x33FFFFFF, LINE_KIND_FILLED_BOX, 0xFFFF, LINE_START | LINE_COLOUR);
    EXPECT_EQ(read_pixel(3, 3), reference_blend(0xFF405060, 0x33FFFFFF));
    EXPECT_EQ(pending(), ERROR_NONE);
}

TEST_F(Blending, TablesGiveTheFormulasValueForEveryAlpha)
{
    // Every alpha, against sources and destinations spread over the range (every 15th and
    // 17th value, 0 and 255 included) and destination alphas 0, 77 and 255; the three channels
    // carry different values so that a table read with mixed-up indices shows.
    for (uint32_t alpha = 0; alpha < 256; ++alpha) {
        for (uint32_t s = 0; s < 256; s += 15) {
            for (uint32_t d = 0; d < 256; d += 17) {
                for (uint32_t d_alpha : {0u, 77u, 255u}) {
                    const uint32_t colour = alpha << 24 | s << 16 | (255 - s) << 8 | (s ^ 0x5A);
                    const uint32_t destination =
                        d_alpha << 24 | d << 16 | (d ^ 0xA5) << 8 | (255 - d);
                    const uint32_t expected = reference_blend(destination, colour);
                    const uint32_t blended = blend_pixel(destination, colour);
                    if (blended != expected) {
                        ADD_FAILURE() << std::hex << "colour " << colour << " over " << destination
                                      << ": " << blended << ", expected " << expected;
                        return;
                    }
                }
            }
        }
    }
    EXPECT_TRUE(blend_tables_built());
}

}  // namespace
