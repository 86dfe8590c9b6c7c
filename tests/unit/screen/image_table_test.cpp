// The image table, handles, and the image operations other subsystems call.
#include "screen_fixture.h"

#include <algorithm>
#include <cstring>

// Checks how images are created, found by handle, copied and freed. A handle is the negated slot
// number in the table, while zero and positive numbers name screen pages. The write and read
// images in current_pages point into the same table, so the tests also watch what happens to those
// pointers when the table grows or an image is freed. Refused calls must report an error and leave
// the current images as they were.
class ImageTable : public ScreenTest {};

TEST_F(ImageTable, NeverHandsOutSlotsZeroAndOne)
{
    start_up_screen();
    // Slots 0 and 1 must stay empty because their handles are taken as results: a refused
    // new_image returns 0 and a failed copy_image returns -1.
    const ImageHandle handle = new_image(4, 4, 12, IMAGE_FIRST_GIVEN);
    EXPECT_EQ(handle, -10);  // eight text pages took slots 2..9
    EXPECT_EQ(image_at_slot(0), nullptr);
    EXPECT_EQ(image_at_slot(1), nullptr);
    EXPECT_EQ(slot_of(current_pages.write_image), 2);
}

TEST_F(ImageTable, ReusesTheLastReleasedSlotFirst)
{
    set_screen_mode(12, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
    const ImageHandle a = new_image(2, 2, 12, IMAGE_FIRST_GIVEN);
    const ImageHandle b = new_image(2, 2, 12, IMAGE_FIRST_GIVEN);
    // Released slots are taken back in reverse order: a is freed first and b second, so the next
    // image gets b's slot and the one after it gets a's.
    free_image(a, IMAGE_FIRST_GIVEN);
    free_image(b, IMAGE_FIRST_GIVEN);
    EXPECT_EQ(new_image(2, 2, 12, IMAGE_FIRST_GIVEN), b);
    EXPECT_EQ(new_image(2, 2, 12, IMAGE_FIRST_GIVEN), a);
    EXPECT_EQ(pending(), ERROR_NONE);
}

TEST_F(ImageTable, GrowsWithoutMovingImages)
{
    set_screen_mode(12, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
    Image* page = current_pages.write_image;
    const ImageHandle first = new_image(1, 1, 13, IMAGE_FIRST_GIVEN);
    Image* first_image = image_at_slot(-first);
    // More images than one growth step are made, so the table must be enlarged while the page and
    // the first image are in use.
    for (int i = 0; i < IMAGE_TABLE_GROWTH + 10; ++i)
        ASSERT_LT(new_image(1, 1, 13, IMAGE_FIRST_GIVEN), 0);
    // Callers keep Image pointers, so growing may move the table's own entries but not the images
    // they lead to.
    EXPECT_EQ(current_pages.write_image, page);
    EXPECT_EQ(image_at_slot(-first), first_image);
    EXPECT_EQ(slot_of(image_at_slot(IMAGE_TABLE_GROWTH + 5)), IMAGE_TABLE_GROWTH + 5);
    EXPECT_EQ(pending(), ERROR_NONE);
}

TEST_F(ImageTable, RefusesHandlesOfNoLiveImage)
{
    set_screen_mode(12, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
    const ImageHandle freed = new_image(2, 2, 12, IMAGE_FIRST_GIVEN);
    free_image(freed, IMAGE_FIRST_GIVEN);
    // The cases are a freed slot, a slot that is never handed out, one far past the table, and
    // INT32_MIN, whose negation overflows and so cannot simply be turned into a slot number.
    const ImageHandle cases[] = {freed, -1, -5000, INT32_MIN};
    for (ImageHandle handle : cases) {
        reset_error_state();
        set_write_image(handle);
        EXPECT_EQ(pending(), ERROR_INVALID_HANDLE) << handle;
        // The refused handle leaves the write image at page 0, which sits in slot 2.
        EXPECT_EQ(get_write_image(), -2) << handle;
        reset_error_state();
        EXPECT_EQ(copy_image(handle, 0, 0), -1);
        EXPECT_EQ(pending(), ERROR_INVALID_HANDLE) << handle;
    }
}

TEST_F(ImageTable, NewImageRefusesBadSizesAndModes)
{
    set_screen_mode(12, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
    struct Case {
        int32_t width, height, mode;
        uint32_t passed;
    };
    // The third case gives no mode, so the size must be checked on that path too. 70000 by 1 has
    // fewer pixels than a 640 by 480 page, so the width is limited on its own and not only the
    // area.
    const Case cases[] = {
        {0, 10, 12, 1},  {10, 0, 12, 1},  {-5, 10, 12, 0}, {10, 10, 3, 1},
        {10, 10, 14, 1}, {10, 10, -1, 1}, {10, 10, 31, 1}, {70000, 1, 13, 1},
    };
    for (const Case& c : cases) {
        reset_error_state();
        // new_image signals failure with 0, unlike copy_image, which returns -1.
        EXPECT_EQ(new_image(c.width, c.height, c.mode, c.passed), 0);
        EXPECT_EQ(pending(), ERROR_ILLEGAL_FUNCTION_CALL)
            << c.width << "x" << c.height << " mode " << c.mode;
    }
}

TEST_F(ImageTable, NewImageWithoutModeTakesTheWriteImagesLook)
{
    set_screen_mode(13, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
    set_color(5, 9, 0, COLOR_FOREGROUND | COLOR_BACKGROUND);
    // The entry is changed in the page's own palette, so the check below tells a copy of the
    // current colours from the mode's defaults.
    current_pages.write_image->palette[200] = 0xFF123456u;
    // With nothing passed the mode argument 0 is ignored. Marked as given, it would ask for a text
    // image.
    const ImageHandle handle = new_image(16, 8, 0, 0);
    const Image& image = *image_at_slot(-handle);
    EXPECT_EQ(image.mode, 13);
    EXPECT_EQ(image.foreground, 5u);
    EXPECT_EQ(image.background, 9u);
    EXPECT_EQ(image.palette[200], 0xFF123456u);
    // Equal entries behind different pointers mean a real copy, so the new image can own its
    // palette and changing or freeing it does not touch the page.
    EXPECT_NE(image.palette, current_pages.write_image->palette);
    EXPECT_EQ(image.owns, OWNS_PALETTE | OWNS_PIXELS);
}

// (What each mode gives its images is the one table of screen_modes_test.cpp.)
TEST_F(ImageTable, NewImagesStartBlankWithTheGraphicsCursorInTheMiddle)
{
    set_screen_mode(12, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
    // A text cell takes two bytes, a character and then its attribute. Three columns by two rows
    // make 12 bytes, so byte 0 is the first blank and byte 11 the last attribute.
    const Image& text = *image_at_slot(-new_image(3, 2, 0, IMAGE_FIRST_GIVEN));
    EXPECT_EQ(text.pixels[0], 0x20);
    EXPECT_EQ(text.pixels[11], 0x07);
    // Odd sizes show how the middle is rounded: 33 / 2 gives 16 and 21 / 2 gives 10. The view and
    // window end at size minus one, so 32 and 20.
    const Image& graphics = *image_at_slot(-new_image(33, 21, 13, IMAGE_FIRST_GIVEN));
    EXPECT_EQ(graphics.graphics.last_world_x, 16.0f);
    EXPECT_EQ(graphics.graphics.last_world_y, 10.0f);
    EXPECT_EQ(graphics.graphics.view_right, 32);
    EXPECT_EQ(graphics.graphics.window_y2, 20.0f);
}

TEST_F(ImageTable, CopyImageOwnsItsPixelsAndPalette)
{
    set_screen_mode(12, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
    write_pixel(5, 7, 9);
    const ImageHandle copy = copy_image(0, 0, 0);
    ASSERT_LT(copy, 0);
    Image& image = *image_at_slot(-copy);
    EXPECT_NE(image.pixels, current_pages.write_image->pixels);
    EXPECT_NE(image.palette, current_pages.write_image->palette);
    EXPECT_EQ(image.owns, OWNS_PALETTE | OWNS_PIXELS);
    // Mode 12 stores one byte a pixel, row after row, so (5, 7) is at 7 * 640 + 5.
    EXPECT_EQ(image.pixels[7 * 640 + 5], 9);
    // A palette is 256 entries of 4 bytes, 1024 in all.
    EXPECT_EQ(0, std::memcmp(image.palette, current_pages.write_image->palette, 1024));

    // A mode that differs from the source's is refused, since copying does not convert pixels.
    EXPECT_EQ(copy_image(0, 13, IMAGE_FIRST_GIVEN), -1);
    EXPECT_EQ(pending(), ERROR_ILLEGAL_FUNCTION_CALL);
}

TEST_F(ImageTable, ABlankCopyHasEverythingButThePicture)
{
    set_screen_mode(12, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
    write_pixel(5, 7, 9);
    // These fields get values other than the defaults, so finding them in the blank image proves
    // they were copied and not set up afresh.
    current_pages.write_image->text.cursor_column = 12;
    current_pages.write_image->draw_colour = 14;
    const ImageHandle blank = blank_copy_of_image(0);
    ASSERT_LT(blank, 0);
    const Image& image = *image_at_slot(-blank);
    EXPECT_NE(image.pixels, current_pages.write_image->pixels);
    EXPECT_NE(image.palette, current_pages.write_image->palette);
    EXPECT_EQ(image.owns, OWNS_PALETTE | OWNS_PIXELS);
    // Only the pixels are cleared; the palette compared next must still match.
    EXPECT_EQ(std::count(image.pixels, image.pixels + 640 * 480, 0), 640 * 480);
    EXPECT_EQ(0, std::memcmp(image.palette, current_pages.write_image->palette, 1024));
    EXPECT_EQ(image.width, 640);
    EXPECT_EQ(image.height, 480);
    EXPECT_EQ(image.mode, 12);
    EXPECT_EQ(image.text.cursor_column, 12);
    EXPECT_EQ(image.draw_colour, 14);
    // Then copy_page fills it like any copy.
    copy_page(0, blank);
    EXPECT_EQ(image.pixels[7 * 640 + 5], 9);
}

TEST_F(ImageTable, CopyPageCopiesMatchingShapesOnly)
{
    set_screen_mode(12, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
    const ImageHandle same = new_image(640, 480, 12, IMAGE_FIRST_GIVEN);
    const ImageHandle smaller = new_image(320, 200, 12, IMAGE_FIRST_GIVEN);
    // Mode 11 has two colours and mode 12 sixteen, so a pixel such as 14 would have no meaning
    // there.
    const ImageHandle fewer_colours = new_image(640, 480, 11, IMAGE_FIRST_GIVEN);
    write_pixel(1, 1, 14);

    copy_page(0, same);
    EXPECT_EQ(image_at_slot(-same)->pixels[641], 14);
    copy_page(0, 0);  // the same image: nothing happens
    EXPECT_EQ(pending(), ERROR_NONE);

    // The pairs are a different size, more colours into fewer, a source that is no image, and a
    // destination that is no image. Bad handles give an illegal function call here, not the
    // invalid handle error of set_write_image.
    const std::pair<ImageHandle, ImageHandle> refused[] = {
        {0, smaller}, {0, fewer_colours}, {-3000, 0}, {0, -1}};
    for (const auto& [source, destination] : refused) {
        reset_error_state();
        copy_page(source, destination);
        EXPECT_EQ(pending(), ERROR_ILLEGAL_FUNCTION_CALL) << source << " -> " << destination;
    }
    reset_error_state();
    copy_page(fewer_colours, 0);  // fewer colours into more is allowed
    EXPECT_EQ(pending(), ERROR_NONE);
}

TEST_F(ImageTable, FreeImageRefusesPagesAndHandsBackTheDisplay)
{
    set_screen_mode(12, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
    // With nothing passed, free_image takes the write image, so a page must be refused both this
    // way and by its number.
    free_image(0, 0);  // the write image is page 0
    EXPECT_EQ(pending(), ERROR_ILLEGAL_FUNCTION_CALL);
    reset_error_state();
    free_image(0, IMAGE_FIRST_GIVEN);
    EXPECT_EQ(pending(), ERROR_ILLEGAL_FUNCTION_CALL);
    EXPECT_NE(image_at_slot(2), nullptr);

    reset_error_state();
    const ImageHandle image = new_image(8, 8, 12, IMAGE_FIRST_GIVEN);
    // The image is made current for writing and reading so that freeing it would leave both
    // pointers dangling unless they are moved to the display image.
    set_write_image(image);
    set_read_image(image);
    free_image(0, 0);
    EXPECT_EQ(pending(), ERROR_NONE);
    EXPECT_EQ(image_at_slot(-image), nullptr);
    EXPECT_EQ(get_write_image(), get_display_image());
    EXPECT_EQ(get_read_image(), get_display_image());

    free_image(image, IMAGE_FIRST_GIVEN);
    EXPECT_EQ(pending(), ERROR_INVALID_HANDLE);
}

TEST_F(ImageTable, PageNumbersMakePagesThatSharePageZerosPalette)
{
    set_screen_mode(12, 0, 0, 0, 0, SCREEN_MODE_GIVEN);
    // Selecting page 3 creates the pages before it as well, so the count becomes 4.
    set_write_image(3);
    EXPECT_EQ(page_count(), 4);
    // The page owns its pixels but not its palette, which belongs to page 0 and must not be
    // released with this page.
    EXPECT_EQ(current_pages.write_image->owns, SCREEN_PAGE | OWNS_PIXELS);
    EXPECT_EQ(current_pages.write_image->palette, current_pages.read_image->palette);
    EXPECT_EQ(get_read_image(), -2);
    set_read_image(-slot_of(current_pages.write_image));
    EXPECT_EQ(get_read_image(), get_write_image());
    EXPECT_EQ(pending(), ERROR_NONE);
}
