// The image operations other subsystems call: make, copy and free images, copy pages, and
// choose the write and read images.
#include "runtime/base/display_flags.h"
#include "runtime/base/errors.h"
#include "runtime/screen/detail/screen_state.h"
#include "runtime/screen/pixel_store.h"
#include "runtime/screen/screen.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Image handles are negated slot numbers: slot 5 is handle -5. slot_of gives 0 for null or an
// address outside the table, so those become handle 0.
ImageHandle handle_of(const Image* image) { return -slot_of(image); }

// copy_page refuses a bad negative handle with 5, unlike the other operations.
Image* page_copy_side(ImageHandle handle)
{
    // Zero and up are page numbers; get_page turns them into a slot, and image_at_slot gives null
    // if that slot holds no live image.
    if (handle >= 0) return image_at_slot(get_page(handle));
    Image* image = live_image(handle);
    if (image == nullptr) raise_error(ERROR_ILLEGAL_FUNCTION_CALL);
    return image;
}

}  // namespace

// Copies raw pixels without conversion, so both sides must agree in size and bytes per pixel. A
// side that yields null ends the call, and copying an image onto itself does nothing.
void copy_page(ImageHandle source, ImageHandle destination)
{
    if (error_pending()) return;
    const Image* from = page_copy_side(source);
    if (from == nullptr) return;
    Image* to = page_copy_side(destination);
    if (to == nullptr || from == to) return;
    const bool same_shape = from->bytes_per_pixel == to->bytes_per_pixel &&
                            from->width == to->width && from->height == to->height;
    // Indexed pixels must stay within the destination's colour range: mask 15 into mask 255
    // passes, 255 into 15 is refused, since an index such as 200 would have no place there.
    const bool fits = from->bytes_per_pixel != 1 || to->colour_mask >= from->colour_mask;
    if (!same_shape || !fits) {
        raise_error(ERROR_ILLEGAL_FUNCTION_CALL);
        return;
    }
    copy_to_shared(to->pixels, from->pixels, image_bytes(*from));
    note_written(*to);
}

namespace {

// copy_image, or with copy_pixels false an image like the source whose pixels are zero.
ImageHandle duplicate_image(ImageHandle handle, int32_t mode, uint32_t passed, bool copy_pixels)
{
    if (error_pending()) return -1;
    const Image* source = resolve_handle(handle);
    if (source == nullptr) return -1;
    // The mode is only a check, not a conversion: when given, it must equal the source's own mode.
    if ((passed & IMAGE_FIRST_GIVEN) && mode != source->mode) {
        raise_error(ERROR_ILLEGAL_FUNCTION_CALL);
        return -1;
    }
    const int slot = acquire_slot();
    if (slot == 0) return -1;
    Image& copy = slot_record(slot);
    copy = *source;  // the source never moves: slots live in fixed chunks
    // The record copy brought the source's pointers and ownership bits along. Clearing them before
    // the first step that can fail keeps a release from freeing the source's memory, and drops
    // SCREEN_PAGE so that free_image accepts the copy of a page.
    copy.owns = 0;
    copy.pixels = nullptr;
    copy.palette = nullptr;

    const size_t bytes = image_bytes(*source);
    // calloc's zeros for a blank copy: pages the system hands out zeroed cost no memory until
    // they are first written.
    copy.pixels = static_cast<uint8_t*>(copy_pixels ? std::malloc(bytes) : std::calloc(bytes, 1));
    if (copy.pixels == nullptr) {
        release_slot(slot);
        return -1;
    }
    if (copy_pixels) std::memcpy(copy.pixels, source->pixels, bytes);
    copy.owns |= OWNS_PIXELS;
    // The copy gets a palette of its own, even from a page that shares page 0's, so later palette
    // changes on one side don't reach the other.
    if (source->palette != nullptr) {
        copy.palette = duplicate_palette(source->palette);
        if (copy.palette == nullptr) {
            // The pixels are already owned here, so release_image is needed to free them;
            // release_slot, enough for the failure above, would leak them.
            release_image(copy);
            return -1;
        }
        copy.owns |= OWNS_PALETTE;
    }
    return -slot;
}

}  // namespace

ImageHandle copy_image(ImageHandle handle, int32_t mode, uint32_t passed)
{
    return duplicate_image(handle, mode, passed, true);
}

// Passing no flags means the mode argument of 0 is not compared with the source's mode.
ImageHandle blank_copy_of_image(ImageHandle handle) { return duplicate_image(handle, 0, 0, false); }

// Without IMAGE_FIRST_GIVEN the current write image is freed. Given handles must be negative and
// live, and screen pages are refused either way.
void free_image(ImageHandle handle, uint32_t passed)
{
    if (error_pending()) return;
    Image* image = current_pages.write_image;
    if (passed & IMAGE_FIRST_GIVEN) {
        if (handle >= 0) {
            raise_error(ERROR_ILLEGAL_FUNCTION_CALL);
            return;
        }
        image = live_image(handle);
        if (image == nullptr) {
            raise_error(ERROR_INVALID_HANDLE);
            return;
        }
    }
    if (image == nullptr) return;
    if (image->owns & SCREEN_PAGE) {
        raise_error(ERROR_ILLEGAL_FUNCTION_CALL);
        return;
    }
    // Drawing and reading fall back to the display image before the release: the slot can be
    // handed out again, and a pointer left behind would then name an unrelated image.
    if (image == current_pages.write_image)
        current_pages.write_image = current_pages.display_image.load();
    if (image == current_pages.read_image)
        current_pages.read_image = current_pages.display_image.load();
    release_image(*image);
}

// Returns 0 when an error is pending or the arguments are refused, and -1 when the image can't be
// allocated. Without a mode, the write image serves as the model for mode, font and colours.
ImageHandle new_image(int32_t width, int32_t height, int32_t mode, uint32_t passed)
{
    if (error_pending()) return 0;
    const bool mode_given = passed & IMAGE_FIRST_GIVEN;
    const bool size_ok = width >= 1 && height >= 1 && width <= 0xFFFF && height <= 0xFFFF;
    if (!size_ok || (mode_given && !valid_image_mode(mode)) ||
        (!mode_given && current_pages.write_image == nullptr)) {
        raise_error(ERROR_ILLEGAL_FUNCTION_CALL);
        return 0;
    }
    const Image* model = mode_given ? nullptr : current_pages.write_image;
    Image* image = allocate_image(width, height, mode_given ? mode : model->mode);
    if (image == nullptr) return -1;
    if (model != nullptr) {
        if (model->palette != nullptr && image->palette != nullptr)
            copy_palette(model->palette, image->palette);
        // Goes through set_image_font rather than a plain assignment because the scrolling region
        // depends on both the font and the new image's own height.
        set_image_font(model->text.font, *image);
        image->foreground = model->foreground;
        image->background = model->background;
        image->transparent_colour = model->transparent_colour;
        image->blend_off = model->blend_off;
        image->text.print_mode = model->text.print_mode;
    }
    return handle_of(image);
}

void set_write_image(ImageHandle handle)
{
    if (error_pending()) return;
    // A handle that resolves to null leaves the current write image as it was.
    if (Image* image = resolve_handle(handle)) current_pages.write_image = image;
}

void set_read_image(ImageHandle handle)
{
    if (error_pending()) return;
    if (Image* image = resolve_handle(handle)) current_pages.read_image = image;
}

ImageHandle get_write_image() { return handle_of(current_pages.write_image); }
ImageHandle get_read_image() { return handle_of(current_pages.read_image); }
ImageHandle get_display_image() { return handle_of(current_pages.display_image.load()); }

void note_written(const Image& image)
{
    // The pointer is only compared, not followed, so a relaxed load is enough.
    if (&image == current_pages.display_image.load(std::memory_order_relaxed))
        note_display_change();
}

void note_written_rows(const Image& image, int64_t first, int64_t last)
{
    if (&image != current_pages.display_image.load(std::memory_order_relaxed)) return;
    // Clamping keeps the casts below lossless. On a 200-row image, rows -3..500 become 0..199,
    // while 210..220 become 210..199 and are dropped.
    first = std::max<int64_t>(first, 0);
    last = std::min<int64_t>(last, int64_t{image.height} - 1);
    if (first <= last) note_display_rows(static_cast<uint32_t>(first), static_cast<uint32_t>(last));
}
