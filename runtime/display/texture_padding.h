// runtime/display/texture_padding.h
// The power-of-two copy of a picture, for drivers that refuse other texture sizes. Pure; the
// desktop's texture upload (runtime/window/hardware_image.cpp, WindowThread) uses it as its
// second attempt.
#pragma once

#include <cstdint>
#include <vector>

struct PaddedSize {
    int width;
    int height;
};

// Each side rounded up to a power of two (unchanged when it already is one).
PaddedSize padded_texture_size(int width, int height);

// Copies width x height pixels into the top-left corner of scratch at the padded stride
// (scratch grows as needed and is kept by the caller). Where a side grew, the last column and
// the last row are repeated once beyond the picture, so linear filtering at the edge does not
// pull in the unused area.
PaddedSize pad_picture(const uint32_t* pixels, int width, int height,
                       std::vector<uint32_t>& scratch);
