// The shared memory's bulk operations against the plain library ones, at every alignment and
// length around a word, and a writer and a reader running side by side (which the
// ThreadSanitizer build checks for races).
#include "runtime/base/shared_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <numeric>
#include <thread>
#include <vector>

namespace {

constexpr size_t BUFFER = 96;

// Offsets and lengths that put the start before, on and after a word boundary and end the
// same way, with no whole word, one, and several.
const size_t OFFSETS[] = {0, 1, 3, 7, 8, 9, 15};
const size_t LENGTHS[] = {0, 1, 5, 7, 8, 9, 16, 23, 31, 32, 33, 64, 70};

std::vector<uint8_t> numbered(size_t count, uint8_t first)
{
    std::vector<uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

// memcpy, which may not be given an empty vector's data (null) even for no bytes.
void plain_copy(uint8_t* to, const std::vector<uint8_t>& from, size_t count)
{
    if (count != 0) std::memcpy(to, from.data(), count);
}

// An 8-aligned buffer, so the offsets above land where they say.
struct Aligned {
    alignas(8) uint8_t bytes[BUFFER + 16];
};

TEST(SharedBytes, CopiesAndFillsLikeTheLibrary)
{
    for (const size_t offset : OFFSETS) {
        for (const size_t length : LENGTHS) {
            const auto source = numbered(length, 1);
            Aligned shared{};
            Aligned expected{};
            copy_to_shared(shared.bytes + offset, source.data(), length);
            plain_copy(expected.bytes + offset, source, length);
            EXPECT_EQ(0, std::memcmp(shared.bytes, expected.bytes, sizeof shared.bytes))
                << "copy_to_shared at " << offset << ", " << length << " bytes";

            std::vector<uint8_t> out(length + 2, 0xEE);
            copy_from_shared(out.data() + 1, shared.bytes + offset, length);
            EXPECT_TRUE(std::equal(source.begin(), source.end(), out.begin() + 1));
            EXPECT_EQ(out.front(), 0xEE) << "copy_from_shared wrote before its target";
            EXPECT_EQ(out.back(), 0xEE) << "copy_from_shared wrote past its target";

            fill_shared(shared.bytes + offset, 0x5A, length);
            std::memset(expected.bytes + offset, 0x5A, length);
            EXPECT_EQ(0, std::memcmp(shared.bytes, expected.bytes, sizeof shared.bytes))
                << "fill_shared at " << offset << ", " << length << " bytes";
        }
    }
}

TEST(SharedBytes, OverlappingCopiesMoveLikeMemmove)
{
    // A text view scrolls up a row (target before source); the other way round as well.
    for (const size_t from : OFFSETS) {
        for (const size_t to : OFFSETS) {
            for (const size_t length : LENGTHS) {
                if (std::max(from, to) + length > BUFFER) continue;
                Aligned shared{};
                Aligned expected{};
                const auto start = numbered(BUFFER, 7);
                std::memcpy(shared.bytes, start.data(), BUFFER);
                std::memcpy(expected.bytes, start.data(), BUFFER);
                copy_to_shared(shared.bytes + to, shared.bytes + from, length);
                std::memmove(expected.bytes + to, expected.bytes + from, length);
                EXPECT_EQ(0, std::memcmp(shared.bytes, expected.bytes, BUFFER))
                    << "from " << from << " to " << to << ", " << length << " bytes";
            }
        }
    }
}

TEST(SharedBytes, FindsEqualityAndTheFirstAndLastDifference)
{
    for (const size_t offset : OFFSETS) {
        for (const size_t length : LENGTHS) {
            const auto mine = numbered(length, 3);
            Aligned shared{};
            plain_copy(shared.bytes + offset, mine, length);
            const uint8_t* theirs = shared.bytes + offset;
            EXPECT_TRUE(equal_to_shared(mine.data(), theirs, length));
            EXPECT_EQ(first_difference_from_shared(mine.data(), theirs, length), length);
            EXPECT_EQ(last_difference_from_shared(mine.data(), theirs, length), -1);
            // Every single byte changed, then two bytes at once: the ends are found exactly.
            for (size_t i = 0; i < length; ++i) {
                shared.bytes[offset + i] ^= 0x80;
                EXPECT_FALSE(equal_to_shared(mine.data(), theirs, length)) << i;
                EXPECT_EQ(first_difference_from_shared(mine.data(), theirs, length), i);
                EXPECT_EQ(last_difference_from_shared(mine.data(), theirs, length),
                          static_cast<ptrdiff_t>(i));
                const size_t other = length - 1 - i;
                if (other != i) {
                    shared.bytes[offset + other] ^= 0x01;
                    EXPECT_EQ(first_difference_from_shared(mine.data(), theirs, length),
                              std::min(i, other));
                    EXPECT_EQ(last_difference_from_shared(mine.data(), theirs, length),
                              static_cast<ptrdiff_t>(std::max(i, other)));
                    shared.bytes[offset + other] ^= 0x01;
                }
                shared.bytes[offset + i] ^= 0x80;
            }
        }
    }
}

TEST(SharedBytes, AReaderBesideAWriterSeesOnlyValuesWritten)
{
    // The ProgramThread's way of drawing (single pixels, filled rows, copied rows) against
    // frame production's (compare, copy): every byte the reader sees is one the writer stored.
    constexpr size_t SIZE = 640 * 8;
    alignas(8) static uint8_t page[SIZE];
    fill_shared(page, 0x11, SIZE);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        const std::vector<uint8_t> row(640, 0x33);
        for (int round = 0; round < 200; ++round) {
            for (size_t i = size_t(round); i < SIZE; i += 37)
                store_shared(page + i, uint8_t{0x22});
            fill_shared(page + 3, 0x11, 640 * 2);
            copy_to_shared(page + 640 * 4 + 1, row.data(), row.size());
            copy_to_shared(page, page + 640, 640 * 3);
        }
        done = true;
    });
    std::vector<uint8_t> copy(SIZE, 0x11);
    size_t rounds = 0;
    while (!done.load() || rounds == 0) {
        if (!equal_to_shared(copy.data(), page, SIZE)) {
            const size_t first = first_difference_from_shared(copy.data(), page, SIZE);
            const ptrdiff_t last = last_difference_from_shared(copy.data(), page, SIZE);
            EXPECT_LE(first, SIZE);
            EXPECT_LT(last, static_cast<ptrdiff_t>(SIZE));
        }
        copy_from_shared(copy.data(), page, SIZE);
        for (const uint8_t byte : copy)
            ASSERT_TRUE(byte == 0x11 || byte == 0x22 || byte == 0x33) << int(byte);
        ++rounds;
    }
    writer.join();
}

}  // namespace
