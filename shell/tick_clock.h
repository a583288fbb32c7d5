#pragma once

#include <chrono>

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

}  // namespace vandrel
