// Alpha blending for 32-bit images, through lookup tables: one byte per (alpha, source,
// destination) channel and per (alpha, destination alpha), 16.8 MB in all. They are built by
// the first write that truly blends, not when the first 32-bit image is made: start-up makes
// two small 32-bit pictures that nothing ever draws into, so building them there cost every
// run the memory and the time for nothing. ProgramThread only (start-up runs before it).
#include "runtime/screen/detail/screen_state.h"
#include "runtime/screen/pixel_store.h"

#include <cmath>
#include <memory>
#include <new>

namespace {

// round(a * source + (1 - a) * destination) with a = A / 255 in single precision. In double
// the sum is exact, so the only rounding is the final one, halves to even.
uint8_t blend_channel(uint32_t alpha, uint32_t source, uint32_t destination)
{
    const double a = static_cast<float>(alpha) / 255.0f;
    const double value = a * source + (1.0 - a) * destination;
    return static_cast<uint8_t>(std::nearbyint(value));
}

uint8_t blend_alpha(uint32_t alpha, uint32_t destination_alpha)
{
    const double a = static_cast<float>(alpha) / 255.0f;
    const double d = static_cast<float>(destination_alpha) / 255.0f;
    return static_cast<uint8_t>(std::nearbyint(255.0 * (1.0 - (1.0 - a) * (1.0 - d))));
}

void prepare_blend_tables()
{
    screen_state.blend.tried = true;
    auto channels = std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[256 * 256 * 256]);
    auto alphas = std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[256 * 256]);
    if (channels == nullptr || alphas == nullptr) return;  // blend_pixel computes instead
    for (uint32_t a = 0; a < 256; ++a) {
        for (uint32_t s = 0; s < 256; ++s)
            for (uint32_t d = 0; d < 256; ++d)
                channels[(a << 16) | (s << 8) | d] = blend_channel(a, s, d);
        for (uint32_t d = 0; d < 256; ++d)
            alphas[(a << 8) | d] = blend_alpha(a, d);
    }
    screen_state.blend.channels = std::move(channels);
    screen_state.blend.alphas = std::move(alphas);
}

}  // namespace

bool blend_tables_built() { return screen_state.blend.channels != nullptr; }

void release_blend_tables() { screen_state.blend = BlendTables{}; }

uint32_t blend_pixel(uint32_t destination, uint32_t colour)
{
    const uint32_t alpha = colour >> 24;
    if (alpha == 0) return destination;
    if (alpha == 255) return colour;
    const BlendTables& tables = screen_state.blend;
    if (!tables.tried) prepare_blend_tables();
    const uint32_t destination_alpha = destination >> 24;
    const uint32_t new_alpha = tables.alphas != nullptr
                                   ? tables.alphas[(alpha << 8) | destination_alpha]
                                   : blend_alpha(alpha, destination_alpha);
    if (alpha == 127 || alpha == 128) {
        // Half and half: the average without a carry into the next channel.
        const uint32_t mixed = ((destination & 0xFEFEFEu) + (colour & 0xFEFEFEu)) / 2;
        return new_alpha << 24 | mixed;
    }
    uint32_t result = new_alpha << 24;
    for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t s = (colour >> shift) & 0xFF;
        const uint32_t d = (destination >> shift) & 0xFF;
        const uint32_t c = tables.channels != nullptr
                               ? tables.channels[(alpha << 16) | (s << 8) | d]
                               : blend_channel(alpha, s, d);
        result |= c << shift;
    }
    return result;
}
