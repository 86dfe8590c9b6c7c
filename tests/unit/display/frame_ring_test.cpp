/*
 * Checks the ring of frame slots that frame production and presentation share: which slot each
 * side may claim, and how a slot moves from free through building and ready to shown. Most tests
 * write slot states straight into display_state, then call the claim functions and check the slot
 * chosen and the states left behind. The last one runs both sides on two threads, with a record of
 * holders kept beside the ring. Age goes by order, not by position: the higher order is the newer
 * frame.
 */
#include "display_fixture.h"

#include <array>
#include <thread>

namespace {

// Writes the status directly, bypassing the claim functions, so a test can start from any mix of
// states. Neither pixels nor the order counters are touched.
void set_slot(int slot, int state, FrameOrder order)
{
    display_state.frame_ring[slot].status = make_frame_status(state, order);
}

// A whole ring for a table of cases: each slot's state and order.
using RingSlots = std::array<std::pair<int, FrameOrder>, FRAME_RING_SIZE>;

// The reset comes first so that counters left by the previous case cannot leak into this one; it
// would also wipe slots written before it.
void set_ring(const RingSlots& slots)
{
    reset_display_state();
    for (int slot = 0; slot < FRAME_RING_SIZE; ++slot)
        set_slot(slot, slots[slot].first, slots[slot].second);
}

class FrameRing : public DisplayTest {};

// With several free slots the highest index wins, hence 2 for an empty ring. Among ready slots the
// order decides: 5 in slot 0 and 4 in slot 1 gives slot 1.
TEST_F(FrameRing, ProducerTakesTheLastFreeSlotElseTheOldestReadyOne)
{
    struct Case {
        const char* name;
        RingSlots slots;
        int expected;
    };
    // clang-format off
    const Case cases[] = {
        {"all free",                {{{FRAME_FREE, 0}, {FRAME_FREE, 0}, {FRAME_FREE, 0}}}, 2},
        {"free beats ready",        {{{FRAME_READY, 1}, {FRAME_FREE, 2}, {FRAME_SHOWN, 3}}}, 1},
        {"oldest ready",            {{{FRAME_READY, 5}, {FRAME_READY, 4}, {FRAME_SHOWN, 3}}}, 1},
        {"never building or shown", {{{FRAME_BUILDING, 6}, {FRAME_SHOWN, 5}, {FRAME_READY, 4}}}, 2},
        {"none available",          {{{FRAME_BUILDING, 6}, {FRAME_SHOWN, 5}, {FRAME_SHOWN, 4}}}, -1},
    };
    // clang-format on
    for (const Case& c : cases) {
        set_ring(c.slots);
        // Must follow set_ring, whose reset puts this counter back. 10 lies above every order in
        // the table, so a slot holding it can only have been claimed just now.
        display_state.next_frame_order = 10;

        const int taken = frame_ring_take_for_building();

        EXPECT_EQ(taken, c.expected) << c.name;
        if (taken != -1) {
            EXPECT_EQ(display_state.frame_ring[taken].state(), FRAME_BUILDING) << c.name;
            EXPECT_EQ(display_state.frame_ring[taken].order(), 10u) << c.name;
            EXPECT_EQ(display_state.next_frame_order.load(), 11u) << c.name;
        } else {
            // A failed claim must not use up an order.
            EXPECT_EQ(display_state.next_frame_order.load(), 10u) << c.name;
        }
    }
}

TEST_F(FrameRing, FinishingAndAbandoningBothMoveTheProducedOrder)
{
    const int first = frame_ring_take_for_building();
    frame_ring_finish(first);
    EXPECT_EQ(display_state.frame_ring[first].state(), FRAME_READY);
    EXPECT_EQ(display_state.last_produced_order.load(), 1u);

    const int second = frame_ring_take_for_building();
    // The first slot is ready and others are still free, so the producer leaves it alone.
    EXPECT_NE(second, first);
    frame_ring_abandon(second);
    EXPECT_EQ(display_state.frame_ring[second].state(), FRAME_FREE);
    EXPECT_EQ(display_state.last_produced_order.load(), 2u);
    // The abandoned attempt had the higher order, 2, but left no picture, so frame 1 stays the
    // newest finished one.
    EXPECT_EQ(frame_ring_newest_finished(), first);
}

TEST_F(FrameRing, OnlyAFinishedFrameWakesTheWindow)
{
    // The WindowThread sleeps until something new is there: a finished frame must wake it,
    // an abandoned attempt (the page did not change) must not.
    simulated_platform.window_wakes = 0;
    const int first = frame_ring_take_for_building();
    frame_ring_abandon(first);
    EXPECT_EQ(simulated_platform.window_wakes.load(), 0);
    const int second = frame_ring_take_for_building();
    frame_ring_finish(second);
    EXPECT_EQ(simulated_platform.window_wakes.load(), 1);
}

TEST_F(FrameRing, PresenterShowsTheNewestReadyFrameAndFreesOlderOnes)
{
    set_slot(0, FRAME_SHOWN, 3);
    set_slot(1, FRAME_READY, 5);
    set_slot(2, FRAME_READY, 4);

    const FrameChoice choice = frame_ring_take_for_presentation();

    EXPECT_EQ(choice.slot, 1);
    EXPECT_TRUE(choice.switched);
    EXPECT_EQ(display_state.frame_ring[0].state(), FRAME_FREE);
    EXPECT_EQ(display_state.frame_ring[1].state(), FRAME_SHOWN);
    // Frame 4 was never shown, yet it is freed as well: once 5 is on screen, nothing older is
    // wanted.
    EXPECT_EQ(display_state.frame_ring[2].state(), FRAME_FREE);

    const FrameChoice again = frame_ring_take_for_presentation();
    EXPECT_EQ(again.slot, 1);
    EXPECT_FALSE(again.switched);
}

TEST_F(FrameRing, PresenterKeepsTheShownFrameWhenNothingNewerIsReady)
{
    set_slot(0, FRAME_SHOWN, 7);
    // Order 8 is higher than the shown 7, but an unfinished frame must be neither shown nor freed.
    set_slot(1, FRAME_BUILDING, 8);
    set_slot(2, FRAME_FREE, 6);

    const FrameChoice choice = frame_ring_take_for_presentation();

    EXPECT_EQ(choice.slot, 0);
    EXPECT_FALSE(choice.switched);
    EXPECT_EQ(display_state.frame_ring[1].state(), FRAME_BUILDING);

    reset_display_state();
    EXPECT_EQ(frame_ring_take_for_presentation().slot, -1) << "an empty ring has nothing to show";
}

TEST_F(FrameRing, ANewerReadyFrameIsExactlyWhatThePresenterWouldSwitchTo)
{
    struct Case {
        const char* name;
        RingSlots slots;
        bool newer;
    };
    // clang-format off
    const Case cases[] = {
        {"empty ring",            {{{FRAME_FREE, 0}, {FRAME_FREE, 0}, {FRAME_FREE, 0}}}, false},
        {"first ready frame",     {{{FRAME_FREE, 0}, {FRAME_READY, 1}, {FRAME_FREE, 0}}}, true},
        {"newer than the shown",  {{{FRAME_SHOWN, 3}, {FRAME_READY, 5}, {FRAME_READY, 4}}}, true},
        {"older than the shown",  {{{FRAME_READY, 2}, {FRAME_SHOWN, 3}, {FRAME_FREE, 1}}}, false},
        {"only being built",      {{{FRAME_SHOWN, 7}, {FRAME_BUILDING, 8}, {FRAME_FREE, 6}}}, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        set_ring(c.slots);

        EXPECT_EQ(frame_ring_newer_frame_ready(), c.newer) << c.name;
        for (int slot = 0; slot < FRAME_RING_SIZE; ++slot)
            EXPECT_EQ(display_state.frame_ring[slot].state(), c.slots[slot].first)
                << c.name << ": asking changes nothing";
        // Comes last because taking a frame changes the states that the loop above compares.
        EXPECT_EQ(frame_ring_take_for_presentation().switched, c.newer) << c.name;
    }
}

// One producer against one presenter, both through the claim functions present_frame and
// produce_frame use. Each side records which slots it holds; a claim of a slot the other side
// holds, or a shown picture that changes under the presenter, fails the test. Run it in the
// ThreadSanitizer build too.
TEST_F(FrameRing, ProducerAndPresenterNeverHoldTheSameSlot)
{
    constexpr int PRODUCTIONS = 50000;
    constexpr int WIDTH = 16;
    constexpr int NOBODY = 0, PRODUCER = 1, PRESENTER = 2;
    // Value-initialised to 0, which is NOBODY.
    std::array<std::atomic<int>, FRAME_RING_SIZE> holder{};
    std::atomic<bool> presenter_ready{false};
    std::atomic<bool> producer_done{false};
    std::atomic<int> double_claims{0};
    std::atomic<int> missing_slots{0};
    std::atomic<int> frames_seen{0};

    // Succeeds only from NOBODY. A slot that already has a holder keeps it, and the clash is
    // counted for the check at the end.
    const auto claim = [&](int slot, int who) {
        int expected = NOBODY;
        if (!holder[slot].compare_exchange_strong(expected, who)) double_claims.fetch_add(1);
    };

    std::thread producer([&] {
        while (!presenter_ready.load()) {
        }
        for (int i = 0; i < PRODUCTIONS; ++i) {
            const int slot = frame_ring_take_for_building();
            if (slot == -1) {
                missing_slots.fetch_add(1);
                continue;
            }
            claim(slot, PRODUCER);
            const FrameOrder order = display_state.frame_ring[slot].order();
            frame_ring_size_slot(slot, WIDTH, 1);
            // Every pixel carries the frame's order, so the presenter can tell a mixed or
            // overwritten picture from a whole one.
            for (int x = 0; x < WIDTH; ++x)
                display_state.frame_ring[slot].pixels[x] = static_cast<uint32_t>(order);
            holder[slot] = NOBODY;  // let go before the slot can be claimed again
            // Every fifth attempt is abandoned. Multiples of 100 never fall here, so the wait
            // below always follows a finished frame.
            if (i % 5 == 4) {
                frame_ring_abandon(slot);
                continue;
            }
            // On a busy machine one thread could finish before the other starts: every
            // hundred frames, wait until the presenter has taken this one.
            const int seen = frames_seen.load();
            // The count is read before finishing: read afterwards, it could already include this
            // frame, and the wait would never end.
            frame_ring_finish(slot);
            if (i % 100 == 0) {
                while (frames_seen.load() == seen)
                    std::this_thread::yield();
            }
        }
        producer_done = true;
    });

    int shown = -1;
    FrameOrder shown_order = 0;
    int torn_pictures = 0;
    presenter_ready = true;
    while (!producer_done.load()) {
        // Give up the old slot in the record before the ring frees it, as the producer does.
        const int before = shown;
        if (before != -1) holder[before] = NOBODY;
        const FrameChoice choice = frame_ring_take_for_presentation();
        // Nothing has been finished yet, so there is no slot to record.
        if (choice.slot == -1) continue;
        claim(choice.slot, PRESENTER);
        if (choice.switched) frames_seen.fetch_add(1);
        shown = choice.slot;
        const FrameOrder order = display_state.frame_ring[shown].order();
        // Equal orders are normal, as the same frame is returned until a newer one is ready.
        EXPECT_GE(order, shown_order) << "an older frame replaced a newer one";
        shown_order = order;
        for (int x = 0; x < WIDTH; ++x)
            if (display_state.frame_ring[shown].pixels[x] != static_cast<uint32_t>(order))
                ++torn_pictures;
    }
    producer.join();

    EXPECT_EQ(double_claims.load(), 0);
    // Even while the presenter holds two slots during a switch, the third is left for the
    // producer.
    EXPECT_EQ(missing_slots.load(), 0) << "the producer always finds a free or ready slot";
    EXPECT_EQ(torn_pictures, 0);
    // The producer waits at 500 of its 50000 turns, each time for at least one more switch.
    EXPECT_GE(frames_seen.load(), PRODUCTIONS / 100);
    EXPECT_LE(count_slots_in(FRAME_SHOWN), 1);
    EXPECT_EQ(count_slots_in(FRAME_BUILDING), 0);
}

}  // namespace
