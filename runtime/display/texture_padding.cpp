/*
 * Copies a picture row by row into a buffer with power-of-two sides, then repeats its right and
 * bottom edges where there is room.
 */
#include "runtime/display/texture_padding.h"

#include <algorithm>
#include <cstring>

namespace {

// Doubles from 1, so 640 gives 1024, 512 stays 512, and zero or a negative value gives 1.
int next_power_of_two(int value)
{
    int power = 1;
    while (power < value)
        power *= 2;
    return power;
}

}  // namespace

PaddedSize padded_texture_size(int width, int height)
{
    return {next_power_of_two(width), next_power_of_two(height)};
}

PaddedSize pad_picture(const uint32_t* pixels, int width, int height,
                       std::vector<uint32_t>& scratch)
{
    const PaddedSize padded = padded_texture_size(width, height);
    const size_t stride = size_t(padded.width);
    const size_t words = stride * size_t(padded.height);
    // Never shrinks, so words outside the copied area may still hold an earlier, larger picture.
    if (scratch.size() < words) scratch.resize(words);
    if (width <= 0 || height <= 0) return padded;
    uint32_t* target = scratch.data();
    for (int y = 0; y < height; ++y) {
        uint32_t* row = target + size_t(y) * stride;
        std::memcpy(row, pixels + size_t(y) * size_t(width), size_t(width) * 4);
        if (padded.width > width) row[width] = row[width - 1];
    }
    // The last row with its repeated column; no wider than the padded row.
    if (padded.height > height) {
        // A width of 512 has no repeated column: the stride caps the copy at 512 words, not 513.
        const size_t row_words = std::min(size_t(width) + 1, stride);
        std::memcpy(target + size_t(height) * stride, target + size_t(height - 1) * stride,
                    row_words * 4);
    }
    return padded;
}
