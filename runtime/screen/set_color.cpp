// set_color: the foreground and background of the write image, with each mode's own ranges
// and palette side effects.
#include "runtime/base/errors.h"
#include "runtime/screen/screen.h"

#include <cassert>

namespace {

constexpr uint32_t PASSED_FOREGROUND = 1;
constexpr uint32_t PASSED_BACKGROUND = 2;
constexpr uint32_t PASSED_THIRD = 4;
constexpr uint32_t ANY = 0xFFFFFFFFu;

struct ColourLimits {
    uint16_t mode;
    bool third_allowed;  // text pages ignore it, every other mode refuses it
    uint32_t foreground_max;
    uint32_t background_max;
};

// clang-format off
// mode, third colour allowed, largest foreground, largest background
constexpr ColourLimits COLOUR_LIMITS[] = {
    {MODE_32BIT, false, ANY, ANY},
    {MODE_256,   false, 255, 255},
    {13,         false, 255, 255},
    {12,         false, 15,  15},
    {11,         false, 1,   1},
    {10,         false, 3,   8},
    {9,          false, 15,  63},
    {8,          false, 15,  15},
    {7,          false, 15,  15},
    {2,          false, 1,   15},
    {1,          false, 15,  ANY},
    {0,          true,  31,  15},
};
// clang-format on

const ColourLimits* limits_of(uint16_t mode)
{
    for (const ColourLimits& limits : COLOUR_LIMITS)
        if (limits.mode == mode) return &limits;
    return nullptr;
}

void apply_background(Image& image, uint32_t value)
{
    switch (image.mode) {
    case 10:
        image.palette[4] = value;
        break;
    case 9:
        image.palette[0] = DEFAULT_COLOURS_64[value];
        break;
    case 8:
    case 7:
    case 2:
        image.palette[0] = DEFAULT_COLOURS_256[value];
        break;
    case 1: {
        const int entries[3] = {(value & 1) ? 3 : 2, (value & 1) ? 5 : 4, (value & 1) ? 7 : 6};
        for (int i = 0; i < 3; ++i)
            image.palette[1 + i] = DEFAULT_COLOURS_256[entries[i]];
        break;
    }
    case 0:
        image.background = value & 7;
        break;
    default:
        image.background = value;
        break;
    }
}

}  // namespace

void set_color(int32_t foreground, int32_t background, int32_t third, uint32_t passed)
{
    (void)third;  // only whether it was given matters
    if (error_pending() || (passed & 7) == 0) return;
    assert(write_image != nullptr && "set_screen_mode must run before colours are set");
    if (write_image == nullptr) return;
    Image& image = *write_image;
    const ColourLimits* limits = limits_of(image.mode);
    // Unsigned comparisons: a negative number counts as too large.
    const auto fore = static_cast<uint32_t>(foreground);
    const auto back = static_cast<uint32_t>(background);
    const bool refused = limits == nullptr || ((passed & PASSED_THIRD) && !limits->third_allowed) ||
                         ((passed & PASSED_FOREGROUND) && fore > limits->foreground_max) ||
                         ((passed & PASSED_BACKGROUND) && back > limits->background_max);
    if (refused) {
        raise_error(ERROR_ILLEGAL_FUNCTION_CALL);
        return;
    }
    if (passed & PASSED_FOREGROUND) {
        if (image.mode == 1)
            image.palette[0] = DEFAULT_COLOURS_256[fore];
        else
            image.foreground = fore;
    }
    if (passed & PASSED_BACKGROUND) apply_background(image, back);
}
