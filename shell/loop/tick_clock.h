#pragma once

#include <algorithm>
#include <chrono>
#include <initializer_list>

namespace vandrel {

// A fixed grid of tick times counted from a start on the monotonic clock. Ticks that fall due
// while the program is held up are coalesced into one, and the grid never drifts.
class TickClock {
  public:
    using Clock = std::chrono::steady_clock;

    void Start(Clock::time_point now, std::chrono::milliseconds interval) {
        start_ = now;
        interval_ = interval;
        index_ = 1;
    }
    Clock::time_point NextTick() const { return start_ + index_ * interval_; }
    bool Due(Clock::time_point now) const { return now >= NextTick(); }
    // After a tick has run: the next grid point strictly after now.
    void Advance(Clock::time_point now) {
        const auto elapsed = now - start_;
        index_ = elapsed / interval_ + 1;
    }
    std::chrono::milliseconds Interval() const { return interval_; }

  private:
    Clock::time_point start_{};
    std::chrono::milliseconds interval_{};  // set by Start
    Clock::duration::rep index_ = 1;
};

// How closely a wait for events keeps to the timeout it is given.
struct EventWaitTiming {
    TickClock::Clock::duration step;     // timeouts are whole multiples of this
    TickClock::Clock::duration overrun;  // it may return up to this much later than asked
};

// SDL's own wait counts in whole milliseconds and can return one late, when other window-system
// traffic wakes it and it counts the time left in whole milliseconds again.
constexpr EventWaitTiming SdlWaitTiming{std::chrono::milliseconds(1), std::chrono::milliseconds(1)};
// A wait on the display connection itself ends within the kernel's timer slack.
constexpr EventWaitTiming PreciseWaitTiming{std::chrono::nanoseconds(1), {}};

// What the message loop does next to reach its earliest deadline without passing it.
struct WaitPlan {
    enum class Step {
        Due,              // the deadline has come: handle the events waiting, then what fell due
        WaitForEvents,    // wait at most timeout for an event; the wait ends by the deadline
        SleepToDeadline,  // too close for the event wait: one sleep to the deadline; events
                          // arriving meanwhile wait for it and are handled when it has come
    };
    Step step;
    TickClock::Clock::time_point deadline;
    TickClock::Clock::duration timeout{};  // for WaitForEvents, a whole number of steps
};

// Plans towards the earliest of the deadlines: the next tick, and whatever else the loop must
// wake for (time_point::max() where there is nothing). At least one deadline must be finite.
inline WaitPlan PlanWait(TickClock::Clock::time_point now,
                         std::initializer_list<TickClock::Clock::time_point> deadlines,
                         EventWaitTiming timing) {
    const TickClock::Clock::time_point deadline = std::min(deadlines);
    if (now >= deadline) {
        return {WaitPlan::Step::Due, deadline};
    }
    const TickClock::Clock::duration room = deadline - now - timing.overrun;
    if (room < timing.step) {
        return {WaitPlan::Step::SleepToDeadline, deadline};
    }
    return {WaitPlan::Step::WaitForEvents, deadline, room - room % timing.step};
}

}  // namespace vandrel
