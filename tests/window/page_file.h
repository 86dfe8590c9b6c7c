// The page on screen, converted through its palette, written for a window test to compare with
// the window: raw RGB bytes, width x height x 3, renamed into place so a reader never sees half
// a file. Shared by the test programs (window_probe.cpp, animation_probe.cpp).
#pragma once

#include "runtime/screen/image.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

inline void write_page_as_rgb(const std::string& path)
{
    const Image& page = *current_pages.display_image.load();
    std::vector<uint8_t> rgb;
    rgb.reserve(size_t{page.width} * page.height * 3);
    for (int i = 0; i < page.width * page.height; ++i) {
        const uint32_t colour = page.palette[page.pixels[i]];
        rgb.push_back(static_cast<uint8_t>(colour >> 16));
        rgb.push_back(static_cast<uint8_t>(colour >> 8));
        rgb.push_back(static_cast<uint8_t>(colour));
    }
    if (FILE* file = std::fopen((path + ".part").c_str(), "wb")) {
        std::fwrite(rgb.data(), 1, rgb.size(), file);
        std::fclose(file);
        std::rename((path + ".part").c_str(), path.c_str());
    }
}
