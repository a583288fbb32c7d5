#pragma once

#include <chrono>

#include "shell/loop/tick_clock.h"

namespace vandrel {

// A held pad direction's automatic repeats, the way a held key repeats: the first one a delay
// after the press, then one per period on a fixed grid counted from the press. The times come
// from the same clock as the ticks, passed in.
class PadRepeat {
  public:
    using Time = TickClock::Clock::time_point;
    using Duration = TickClock::Clock::duration;
    static constexpr Time Never = Time::max();

    // A period of zero means no repeats at all.
    PadRepeat(Duration delay, Duration period) : delay_(delay), period_(period) {}

    void Press(Time now) { next_ = period_ > Duration::zero() ? now + delay_ : Never; }
    void Release() { next_ = Never; }
    // When the next repeat is due; Never while released.
    Time Next() const { return next_; }

    // Whether a repeat is due by now. If so the next one is the first grid point after now:
    // repeats missed while the program was held up count once, so a stall cannot fling a block.
    bool Due(Time now) {
        if (now < next_) {
            return false;
        }
        next_ += period_ * ((now - next_) / period_ + 1);
        return true;
    }

  private:
    Duration delay_;
    Duration period_;
    Time next_ = Never;
};

// The period of a repeat rate given per second; zero for a rate of zero.
inline PadRepeat::Duration RepeatPeriod(int perSecond) {
    using namespace std::chrono;
    return perSecond > 0 ? duration_cast<PadRepeat::Duration>(seconds(1)) / perSecond
                         : PadRepeat::Duration::zero();
}

}  // namespace vandrel
