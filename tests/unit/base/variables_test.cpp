// The script's variable area: aligned pieces, and the rule by which it grows.
#include "runtime/base/variables.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(VariableArea, HandsOutAlignedPiecesAndGrowsByTheRule)
{
    reset_variable_area();
    auto* first = static_cast<uint8_t*>(allocate_variable(3));
    auto* second = static_cast<uint8_t*>(allocate_variable(4));
    EXPECT_EQ(second - first, 8);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(second) % 8, 0u);
    EXPECT_EQ(variable_area_free(), VARIABLE_AREA_FIRST_BLOCK - 16);

    // A request that does not fit opens a block of request + 2 x the previous block.
    auto* big = static_cast<uint8_t*>(allocate_variable(VARIABLE_AREA_FIRST_BLOCK));
    ASSERT_NE(big, nullptr);
    big[VARIABLE_AREA_FIRST_BLOCK - 1] = 1;  // the whole piece is usable
    EXPECT_EQ(variable_area_free(), 2 * VARIABLE_AREA_FIRST_BLOCK);
    reset_variable_area();
}

}  // namespace
