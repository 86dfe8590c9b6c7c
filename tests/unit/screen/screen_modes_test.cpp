// The mode table's lookup: a number finds its own row, or none.
#include "runtime/screen/image.h"
#include "runtime/screen/screen_modes.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Every number finds its own row, and only the numbers that name a mode find one.
TEST(ScreenModeTable, EachNumberFindsItsOwnRowAndNoOther)
{
    const int32_t modes[] = {0, 1, 2, 7, 8, 9, 10, 11, 12, 13, MODE_256, MODE_32BIT};
    for (const int32_t mode : modes) {
        const ScreenMode* row = screen_mode_info(mode);
        ASSERT_NE(row, nullptr) << mode;
        EXPECT_EQ(row->mode, mode);
    }
    for (const int32_t mode : {-1, 3, 4, 5, 6, 14, 31, 33, 255, 257, 65536})
        EXPECT_EQ(screen_mode_info(mode), nullptr) << mode;
}

}  // namespace
