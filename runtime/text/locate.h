// runtime/text/locate.h
// Cursor positioning: moves the text cursor of the write_image, switches the visible text
// cursor and sets its scan lines. ProgramThread only.
#pragma once

#include <cstdint>

constexpr uint32_t LOCATE_ROW = 1;  // bits of passed
constexpr uint32_t LOCATE_COLUMN = 2;
constexpr uint32_t LOCATE_VISIBLE = 4;
constexpr uint32_t LOCATE_FIRST_LINE = 8;
constexpr uint32_t LOCATE_LAST_LINE = 16;

// Checks every given argument first and raises error 5 without changing anything on a bad one.
// A row below the text view is allowed only as the page's last row, or once on the untouched
// start-up text screen, which then becomes 80 x 50 and keeps its 25 rows of text.
void locate_cursor(int32_t row, int32_t column, int32_t visible, int32_t first_line,
                   int32_t last_line, uint32_t passed);
