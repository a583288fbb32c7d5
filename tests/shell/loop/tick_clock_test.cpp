#include "shell/loop/tick_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <deque>
#include <vector>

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

// ---------------------------------------------------------------------------------------------
// The wait towards the next deadline

using Step = WaitPlan::Step;
using Duration = TickClock::Clock::duration;
constexpr TimePoint Never = TimePoint::max();

TEST(PlanWait, SdlWaitEndsBeforeTheDeadlineAndTheLastStretchIsOneSleep) {
    const TimePoint deadline = Start + 40ms;
    struct Case {
        Duration left;
        Step step;
        Duration timeout;
    };
    // SDL counts whole milliseconds and may return one late: it is asked for what fits.
    for (const Case& c : {
             Case{39370us, Step::WaitForEvents, 38ms}, Case{3ms, Step::WaitForEvents, 2ms},
             Case{2ms, Step::WaitForEvents, 1ms}, Case{2ms - 1ns, Step::SleepToDeadline, 0ms},
             Case{1ms, Step::SleepToDeadline, 0ms}, Case{1ns, Step::SleepToDeadline, 0ms},
             Case{0ns, Step::Due, 0ms},
             Case{-25ms, Step::Due, 0ms},  // held up: due at once, the tick clock coalesces
         }) {
        const WaitPlan plan = PlanWait(deadline - c.left, {deadline}, SdlWaitTiming);
        EXPECT_EQ(plan.step, c.step) << c.left.count();
        EXPECT_EQ(plan.deadline, deadline) << c.left.count();
        EXPECT_EQ(plan.timeout, c.timeout) << c.left.count();
        if (plan.step == Step::WaitForEvents) {
            EXPECT_LE(deadline - c.left + plan.timeout + SdlWaitTiming.overrun, deadline);
        }
    }
}

TEST(PlanWait, PreciseWaitGoesAllTheWayToTheDeadline) {
    const TimePoint deadline = Start + 40ms;
    for (const Duration left : {Duration(39370us), Duration(1ms), Duration(1ns)}) {
        const WaitPlan plan = PlanWait(deadline - left, {deadline}, PreciseWaitTiming);
        EXPECT_EQ(plan.step, Step::WaitForEvents) << left.count();
        EXPECT_EQ(plan.timeout, left);
        EXPECT_EQ(plan.deadline, deadline);
    }
    EXPECT_EQ(PlanWait(deadline, {deadline}, PreciseWaitTiming).step, Step::Due);
}

TEST(PlanWait, AimsAtTheEarliestDeadline) {
    const TimePoint now = Start;
    const TimePoint tick = Start + 40ms;
    const TimePoint repeat = Start + 25ms;
    EXPECT_EQ(PlanWait(now, {tick, repeat}, SdlWaitTiming).deadline, repeat);
    EXPECT_EQ(PlanWait(now, {repeat, tick}, SdlWaitTiming).timeout, 24ms);
    EXPECT_EQ(PlanWait(now, {tick, Never}, SdlWaitTiming).deadline, tick);
    EXPECT_EQ(PlanWait(Start + 25ms, {tick, repeat}, SdlWaitTiming).step, Step::Due);
}

// The message loop on a clock the test moves: an event wait that returns late by a varying part
// of what its timing allows, or at once when an event comes; a sleep that ends on time; events
// at chosen moments; ticks that take a chosen time.
class SimulatedLoop {
  public:
    explicit SimulatedLoop(EventWaitTiming timing) : timing_(timing) { clock_.Start(now_, 40ms); }

    void EventAt(TimePoint when) { pending_.push_back(when); }
    void TickTakes(int tick, Duration work) { work_[tick] = work; }

    struct Tick {
        TimePoint at;
        std::size_t eventsBefore;  // events handled before this tick, in all
        int waits;                 // event waits and sleeps since the tick before
    };

    std::vector<Tick> Run(int ticks) {
        std::vector<Tick> done;
        int waits = 0;
        while (static_cast<int>(done.size()) < ticks) {
            const WaitPlan plan = PlanWait(now_, {clock_.NextTick()}, timing_);
            switch (plan.step) {
                case Step::Due:
                    HandleArrived();
                    if (clock_.Due(now_)) {
                        done.push_back({now_, handled_, waits});
                        waits = 0;
                        clock_.Advance(now_);
                        now_ += work_[static_cast<int>(done.size())];
                    }
                    break;
                case Step::WaitForEvents: {
                    ++waits;
                    EXPECT_GE(plan.timeout, timing_.step);
                    const TimePoint end = now_ + plan.timeout + Overrun();
                    EXPECT_LE(end, plan.deadline) << "an event wait must not pass the deadline";
                    if (!pending_.empty() && pending_.front() <= end) {
                        now_ = std::max(now_, pending_.front());
                        HandleArrived();
                    } else {
                        now_ = end;
                    }
                    break;
                }
                case Step::SleepToDeadline:
                    ++waits;
                    sleeps_.push_back({now_, plan.deadline});
                    now_ = plan.deadline;
                    break;
            }
        }
        return done;
    }

    std::size_t Handled() const { return handled_; }
    struct Sleep {
        TimePoint from;
        TimePoint until;
    };
    const std::vector<Sleep>& Sleeps() const { return sleeps_; }

  private:
    void HandleArrived() {
        while (!pending_.empty() && pending_.front() <= now_) {
            pending_.pop_front();
            ++handled_;
        }
    }
    // SDL's lateness, different at every wait.
    Duration Overrun() {
        overrunStep_ = (overrunStep_ + 7) % 11;
        return timing_.overrun * overrunStep_ / 10;
    }

    EventWaitTiming timing_;
    TimePoint now_ = Start;
    TickClock clock_;
    std::deque<TimePoint> pending_;
    std::vector<Duration> work_ = std::vector<Duration>(1000, 600us);
    std::vector<Sleep> sleeps_;
    std::size_t handled_ = 0;
    int overrunStep_ = 0;
};

// Quiet: one event wait and one sleep a tick with SDL's wait, one wait with the precise one;
// every tick exactly on its grid point.
TEST(PlanWait, QuietTicksLandOnTheGridInOneWaitAndOneSleep) {
    for (const auto& [timing, waitsPerTick] :
         {std::pair{SdlWaitTiming, 2}, std::pair{PreciseWaitTiming, 1}}) {
        SimulatedLoop loop(timing);
        const auto ticks = loop.Run(250);
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            ASSERT_EQ(ticks[i].at, Start + static_cast<int>(i + 1) * 40ms) << i;
            ASSERT_EQ(ticks[i].waits, waitsPerTick) << i;
        }
        for (const auto& sleep : loop.Sleeps()) {
            ASSERT_LT(sleep.until - sleep.from, SdlWaitTiming.step + SdlWaitTiming.overrun);
        }
    }
}

// A key pressed during the sleep of the last stretch does not cut it short; it waits for the
// deadline, at most that stretch, and counts in the tick. One pressed earlier ends the wait at
// once and the wait goes on towards the same tick.
TEST(PlanWait, EventInTheLastStretchWaitsForTheDeadlineAndCountsInTheTick) {
    SimulatedLoop loop(SdlWaitTiming);
    loop.EventAt(Start + 40ms + 30ms);
    loop.EventAt(Start + 80ms - 500us);
    const auto ticks = loop.Run(3);
    EXPECT_EQ(ticks[1].at, Start + 80ms);
    EXPECT_EQ(ticks[1].eventsBefore, 2U);
    EXPECT_EQ(ticks[0].eventsBefore, 0U);
    EXPECT_EQ(ticks[1].waits, 3);  // the wait the early key ended, its rest, the last stretch
    ASSERT_EQ(loop.Sleeps().size(), 3U);
    const auto& sleep = loop.Sleeps()[1];
    EXPECT_EQ(sleep.until, Start + 80ms);
    EXPECT_LE(sleep.from, Start + 80ms - 500us);
}

// Presses every 150 us: every one is handled, each before the tick it arrived ahead of, and the
// ticks keep to the grid.
TEST(PlanWait, KeyFloodNeverHoldsATickBack) {
    for (const EventWaitTiming timing : {SdlWaitTiming, PreciseWaitTiming}) {
        SimulatedLoop loop(timing);
        std::vector<TimePoint> presses;
        for (TimePoint t = Start + 1ms; t < Start + 2s; t += 150us) {
            loop.EventAt(t);
            presses.push_back(t);
        }
        const auto ticks = loop.Run(40);
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            ASSERT_EQ(ticks[i].at, Start + static_cast<int>(i + 1) * 40ms) << i;
            const auto arrived = static_cast<std::size_t>(
                std::upper_bound(presses.begin(), presses.end(), ticks[i].at) - presses.begin());
            ASSERT_EQ(ticks[i].eventsBefore, arrived) << i;
        }
    }
}

// A tick that takes 130 ms: the three grid points it covers run as one tick, at once when it
// ends, and the ticks after it are back on the grid.
TEST(PlanWait, TicksHeldUpAreCoalescedAndTheGridKept) {
    SimulatedLoop loop(SdlWaitTiming);
    loop.TickTakes(2, 130ms);
    const auto ticks = loop.Run(5);
    EXPECT_EQ(ticks[1].at, Start + 80ms);
    EXPECT_EQ(ticks[2].at, Start + 210ms);  // due since 200 ms; 120 and 160 are not run at all
    EXPECT_EQ(ticks[2].waits, 0);
    EXPECT_EQ(ticks[3].at, Start + 240ms);
    EXPECT_EQ(ticks[4].at, Start + 280ms);
}

}  // namespace
}  // namespace vandrel
