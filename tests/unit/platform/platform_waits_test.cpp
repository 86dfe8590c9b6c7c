// The real platform's waits and memory release, which the simulated platform only imitates.
#include "runtime/platform/platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Far longer than any test runs: a wait that ended on its timeout would hang the test until
// ctest stops it, so every wait below that returns was ended by the change it waited for.
constexpr int64_t FOREVER_MS = 3'600'000;

// Runs wait on a thread of its own, so that a wait that hangs fails its test at once instead of
// running into ctest's timeout: the thread is left behind if it hangs, so whatever it uses
// must be shared with it. Returns the word the thread sets once the wait has ended.
std::shared_ptr<std::atomic<bool>> start_wait(std::function<void()> wait)
{
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::thread([ended, wait = std::move(wait)] {
        wait();
        *ended = true;
    }).detach();
    return ended;
}

// Whether flag is set within limit_ms: a limit far above what any wait here takes, which
// only tells a wait that ended from one that hangs. It yields rather than sleeps, so that the
// caller goes on the moment the flag is set (the wake test races the waiter's sleep with it).
bool set_within(const std::atomic<bool>& flag, int64_t limit_ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    while (!flag && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    return flag;
}

bool ends_within(int64_t limit_ms, std::function<void()> wait)
{
    return set_within(*start_wait(std::move(wait)), limit_ms);
}

TEST(PlatformWait, EndsAtOnceWhenTheWordAlreadyMoved)
{
    auto word = std::make_shared<std::atomic<uint32_t>>(5);
    EXPECT_TRUE(ends_within(5000, [word] { platform::wait_for_change(*word, 4, FOREVER_MS); }));
}

TEST(PlatformWait, AWakeEndsTheWaitOfAnotherThread)
{
    // The waiter says it is about to wait; the waker moves the word and wakes. Whether the
    // wake comes before or after the waiter sleeps, the wait must end: before, the word no
    // longer holds what the waiter saw.
    for (int round = 0; round < 200; ++round) {
        auto word = std::make_shared<std::atomic<uint32_t>>(0);
        auto waiting = std::make_shared<std::atomic<bool>>(false);
        const auto ended = start_wait([word, waiting] {
            const uint32_t seen = word->load();
            *waiting = true;
            while (word->load() == seen)
                platform::wait_for_change(*word, seen, FOREVER_MS);
        });
        ASSERT_TRUE(set_within(*waiting, 5000)) << "round " << round << ": the waiter never ran";
        word->fetch_add(1);
        platform::wake_waiters(*word);
        ASSERT_TRUE(set_within(*ended, 5000))
            << "round " << round << ": the waiter still sleeps after the word moved and was woken";
    }
}

TEST(PlatformWait, ATimeoutEndsAWaitThatNothingEnds)
{
    auto word = std::make_shared<std::atomic<uint32_t>>(0);
    EXPECT_TRUE(ends_within(5000, [word] { platform::wait_for_change(*word, 0, 5); }));
    // Zero is taken as the shortest wait, not as "forever".
    EXPECT_TRUE(ends_within(5000, [word] { platform::wait_for_change(*word, 0, 0); }));
}

// Pages of [start, start + bytes) the system holds for us now.
std::vector<bool> resident_pages(const void* start, size_t bytes)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> in_core((bytes + page - 1) / page);
    EXPECT_EQ(mincore(const_cast<void*>(start), bytes, in_core.data()), 0);
    std::vector<bool> resident;
    for (const unsigned char flag : in_core)
        resident.push_back((flag & 1) != 0);
    return resident;
}

TEST(PlatformMemory, ReleaseGivesBackWholePagesAndKeepsTheBytesAroundThem)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t size = 8 * page;
    auto* block = static_cast<uint8_t*>(
        mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(block, MAP_FAILED);
    std::memset(block, 0x5A, size);

    // From the middle of page 1 to the middle of page 6: pages 2 to 5 are whole.
    platform::release_memory(block + page + page / 2, 5 * page);

    const std::vector<bool> resident = resident_pages(block, size);
    const std::vector<bool> expected = {true, true, false, false, false, false, true, true};
    EXPECT_EQ(resident, expected);
    for (size_t i = 0; i < size; ++i) {
        const bool released = i >= 2 * page && i < 6 * page;
        ASSERT_EQ(block[i], released ? 0 : 0x5A) << "byte " << i;
    }
    // Released pages stay usable.
    block[3 * page] = 7;
    EXPECT_EQ(block[3 * page], 7);
    munmap(block, size);
}

TEST(PlatformMemory, ALessThanAPageReleasesNothing)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    std::vector<uint8_t> bytes(page, 0x5A);
    platform::release_memory(bytes.data() + 1, page - 2);
    for (const uint8_t byte : bytes)
        ASSERT_EQ(byte, 0x5A);
}

}  // namespace
