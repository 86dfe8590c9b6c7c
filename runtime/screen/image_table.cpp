// The image table: slots in fixed chunks and a stack of released slots. Handles are resolved
// to images by the page list (pages.cpp).
#include "runtime/base/errors.h"
#include "runtime/base/reset.h"
#include "runtime/screen/detail/screen_state.h"
#include "runtime/screen/screen.h"

#include <cstdlib>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

ScreenState& screen_state = *new ScreenState;
CurrentPages current_pages;

// Zeroed memory is a value-initialised record only for a plain one.
static_assert(std::is_trivially_default_constructible_v<Image> &&
              std::is_trivially_destructible_v<Image>);

namespace {

bool add_chunk()
{
    // calloc rather than new Image[]() (which writes every byte): a chunk is 754 KB of plain
    // records, and the system's zeroed pages stay unbacked until slots in them are used; the
    // program uses a few dozen slots.
    Image* chunk = static_cast<Image*>(std::calloc(IMAGE_TABLE_GROWTH, sizeof(Image)));
    if (chunk == nullptr) return false;
    try {
        screen_state.chunks.emplace_back(chunk);
    } catch (const std::bad_alloc&) {
        std::free(chunk);
        return false;
    }
    return true;
}

int slot_capacity() { return static_cast<int>(screen_state.chunks.size()) * IMAGE_TABLE_GROWTH; }

}  // namespace

Image& slot_record(int slot)
{
    return screen_state
        .chunks[static_cast<size_t>(slot / IMAGE_TABLE_GROWTH)][slot % IMAGE_TABLE_GROWTH];
}

void reset_screen_state()
{
    for (auto& chunk : screen_state.chunks) {
        for (int i = 0; i < IMAGE_TABLE_GROWTH; ++i) {
            Image& image = chunk[i];
            if (!image.in_use) continue;
            if (image.owns & OWNS_PIXELS) std::free(image.pixels);
            if (image.owns & OWNS_PALETTE) std::free(image.palette);
        }
    }
    // Rebuilt in place: the record holds the two fixed page buffers (130 KB), too much for a
    // temporary on a thread's stack. The blending tables are constants once built: kept.
    BlendTables blend = std::move(screen_state.blend);
    rebuild_in_place(screen_state);
    screen_state.blend = std::move(blend);
    screen_state.free_slots.reserve(IMAGE_TABLE_GROWTH);
    add_chunk();
    rebuild_in_place(current_pages);
    // The colour tables are constants, built here and nowhere else: start-up and every test
    // reset the screen before their first mode change, so all of them get real palettes.
    prepare_colour_tables();
}

int acquire_slot()
{
    if (screen_state.chunks.empty() && !add_chunk()) {
        raise_error(ERROR_IMAGE_TABLE_FULL);
        return 0;
    }
    int slot = 0;
    if (!screen_state.free_slots.empty()) {
        slot = screen_state.free_slots.back();
        screen_state.free_slots.pop_back();
    } else {
        if (screen_state.slots_used >= slot_capacity() && !add_chunk()) {
            raise_error(ERROR_IMAGE_TABLE_FULL);
            return 0;
        }
        slot = screen_state.slots_used++;
    }
    slot_record(slot) = Image{};
    return slot;
}

void release_slot(int slot)
{
    if (slot < FIRST_USABLE_SLOT || slot >= screen_state.slots_used) return;
    std::vector<int>& stack = screen_state.free_slots;
    if (stack.size() == stack.capacity()) {
        try {
            stack.reserve(stack.capacity() + IMAGE_TABLE_GROWTH);
        } catch (const std::bad_alloc&) {
            raise_error(ERROR_FREE_SLOTS_FULL);
            return;
        }
    }
    slot_record(slot) = Image{};
    stack.push_back(slot);
}

void release_image(Image& image)
{
    if (image.owns & OWNS_PIXELS) std::free(image.pixels);
    if (image.owns & OWNS_PALETTE) std::free(image.palette);
    release_slot(slot_of(&image));
}

Image* image_at_slot(int slot)
{
    if (slot < FIRST_USABLE_SLOT || slot >= screen_state.slots_used) return nullptr;
    Image& image = slot_record(slot);
    return image.in_use ? &image : nullptr;
}

int slot_of(const Image* image)
{
    if (image == nullptr) return 0;
    for (size_t c = 0; c < screen_state.chunks.size(); ++c) {
        const Image* first = screen_state.chunks[c].get();
        // Comparing addresses of unrelated arrays is unspecified with <, not with std::less.
        if (std::less_equal<const Image*>()(first, image) &&
            std::less<const Image*>()(image, first + IMAGE_TABLE_GROWTH))
            return static_cast<int>(c) * IMAGE_TABLE_GROWTH + static_cast<int>(image - first);
    }
    return 0;
}

Image* live_image(int32_t handle)
{
    if (handle >= 0) return nullptr;
    const int64_t slot = -static_cast<int64_t>(handle);
    if (slot >= screen_state.slots_used) return nullptr;
    return image_at_slot(static_cast<int>(slot));
}

namespace {
[[maybe_unused]] const bool registered = register_reset(ResetOrder::SCREEN, reset_screen_state);
}  // namespace
