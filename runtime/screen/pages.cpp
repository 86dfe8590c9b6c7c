// The page list: pages made on demand, released together at a mode change; and the handles
// the operations take, which name pages as often as images.
#include "runtime/base/errors.h"
#include "runtime/screen/detail/screen_state.h"
#include "runtime/screen/screen.h"

#include <cstddef>
#include <cstdlib>
#include <new>

Image* page_image(int page)
{
    if (page < 0 || static_cast<size_t>(page) >= screen_state.pages.size()) return nullptr;
    return image_at_slot(screen_state.pages[static_cast<size_t>(page)]);
}

Image* resolve_handle(int32_t handle)
{
    if (handle >= 0) {
        const int slot = get_page(handle);
        return error_pending() ? nullptr : image_at_slot(slot);
    }
    Image* image = live_image(handle);
    if (image == nullptr) raise_error(ERROR_INVALID_HANDLE);
    return image;
}

int page_count() { return static_cast<int>(screen_state.pages.size()); }

int get_page(int32_t page)
{
    if (error_pending()) return 0;
    if (page < 0 || page > MAX_PAGE_NUMBER) {
        raise_error(ERROR_ILLEGAL_FUNCTION_CALL);
        return 0;
    }
    std::vector<int>& pages = screen_state.pages;
    const size_t index = static_cast<size_t>(page);
    if (index >= pages.size()) {
        try {
            pages.resize(index + 1, 0);
        } catch (const std::bad_alloc&) {
            raise_error(ERROR_OUT_OF_MEMORY);
            return 0;
        }
    }
    if (pages[index] != 0) return pages[index];

    const Image* first = page_image(0);
    if (first == nullptr) {  // no screen has been made yet
        raise_error(ERROR_ILLEGAL_FUNCTION_CALL);
        return 0;
    }
    Image* image = allocate_image(first->width, first->height, first->mode);
    if (image == nullptr) {
        raise_error(ERROR_OUT_OF_MEMORY);
        return 0;
    }
    // Pages of one screen share page 0's palette, so a palette change shows on all of them.
    if (image->mode != MODE_32BIT) {
        if (image->owns & OWNS_PALETTE) std::free(image->palette);
        image->palette = first->palette;
        image->owns &= ~OWNS_PALETTE;
    }
    image->owns |= SCREEN_PAGE;
    set_image_font(first->text.font, *image);
    pages[index] = slot_of(image);
    return pages[index];
}

void release_all_pages()
{
    std::vector<int>& pages = screen_state.pages;
    for (size_t page = 1; page < pages.size(); ++page) {
        if (Image* image = image_at_slot(pages[page])) release_image(*image);
    }
    if (Image* first = page_image(0)) {
        // An image that became page 0 through a negative mode belongs to the program.
        if (screen_state.page0_borrowed)
            first->owns &= ~SCREEN_PAGE;
        else
            release_image(*first);
    }
    pages.assign(1, 0);
    screen_state.page0_borrowed = false;
}

void copy_graphics_state(const Image& from, Image& to) { to.graphics = from.graphics; }
