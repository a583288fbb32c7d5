#include "shell/tick_clock.h"

#include <gtest/gtest.h>

#include <chrono>

namespace vandrel {
namespace {

using namespace std::chrono_literals;
using TimePoint = TickClock::Clock::time_point;

// Any fixed point will do; the clock is never read.
const TimePoint Start = TimePoint(1234567s);

TickClock Started() {
    TickClock clock;
    clock.Start(Start, 40ms);
    return clock;
}

TEST(TickClock, FirstTickIsDueExactlyOneIntervalAfterStart) {
    const TickClock clock = Started();
    EXPECT_EQ(clock.Interval(), 40ms);
    EXPECT_EQ(clock.NextTick(), Start + 40ms);
    EXPECT_FALSE(clock.Due(Start));
    EXPECT_FALSE(clock.Due(Start + 39ms));
    EXPECT_FALSE(clock.Due(Start + 40ms - 1ns));
    EXPECT_TRUE(clock.Due(Start + 40ms));
    EXPECT_TRUE(clock.Due(Start + 41ms));
}

TEST(TickClock, AdvanceAfterAnOnTimeTickGivesTheNextGridPoint) {
    for (const std::chrono::nanoseconds lateness : {0ns, 1ns, 3000000ns, 39000000ns}) {
        TickClock clock = Started();
        clock.Advance(Start + 40ms + lateness);
        EXPECT_EQ(clock.NextTick(), Start + 80ms) << lateness.count();
        EXPECT_FALSE(clock.Due(Start + 80ms - 1ns));
        EXPECT_TRUE(clock.Due(Start + 80ms));
    }
}

// A one-second hold-up makes 25 ticks fall due; one runs for them all, and the grid is kept.
TEST(TickClock, HoldUpCoalescesIntoOneTickWithoutDrift) {
    TickClock clock = Started();
    clock.Advance(Start + 40ms);
    const TimePoint resumed = Start + 40ms + 1s + 7ms;
    int ticks = 0;
    for (TimePoint now = resumed; now < Start + 1080ms; now += 1ms) {
        if (clock.Due(now)) {
            ++ticks;
            clock.Advance(now);
        }
    }
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(clock.NextTick(), Start + 1080ms);
}

TEST(TickClock, FifteenHundredTicksTakeExactlySixtySeconds) {
    TickClock clock = Started();
    TimePoint last{};
    for (int tick = 1; tick <= 1500; ++tick) {
        // Woken a little late each time, by a varying amount below one interval.
        const TimePoint now = clock.NextTick() + std::chrono::microseconds((tick * 7919) % 30000);
        ASSERT_TRUE(clock.Due(now));
        last = clock.NextTick();
        ASSERT_EQ(last, Start + tick * 40ms);
        clock.Advance(now);
    }
    EXPECT_EQ(last, Start + 60s);
}

}  // namespace
}  // namespace vandrel
