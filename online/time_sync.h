#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/constants.h"
#include "online/transport.h"

namespace vandrel::online {

// The match's tick, as the engine's tick rate sets it.
inline constexpr Millis TickInterval{1000 / TickRate};
static_assert(TickInterval * TickRate == std::chrono::seconds(1), "a whole tick of milliseconds");
// A tick run a millisecond long lets the side behind catch up by that much each time.
inline constexpr Millis StretchedTick = TickInterval + Millis(1);
// Within this many ticks of the other side a machine keeps its pace; once beyond, it stretches
// its ticks until level. A tenth, not more: at one tick of delay a frame has only some 10 ms
// to spare on a 60 ms round trip, and a side that sits ahead spends its share of them.
inline constexpr double SyncTolerance = 0.1;
// More than this many ticks ahead, a machine holds whole ticks instead of stretching them.
inline constexpr double HoldBeyond = 2;

// The round trip and where the other side's clock and tick stand, from the packets' stamps.
class TimeSync {
  public:
    enum class Pace { Keep, Stretch, Hold };

    // One round trip, and the other clock's reading minus ours, both in milliseconds.
    void RoundTripSample(std::int64_t roundTripMs, std::int64_t offsetMs);
    // The median of the last round trips.
    std::optional<Millis> RoundTrip() const;
    int Samples() const { return static_cast<int>(std::min<std::size_t>(trips_, Kept)); }
    // The other clock minus ours, from the sample that took the shortest trip.
    std::optional<std::int64_t> ClockOffset() const { return offset_; }

    // Where the other side's tick stood at `now`, in ticks and fractions.
    void RemoteTick(double tick, Time now);
    // Both sides go on from `tick` at `at` after a pause: what was heard of the other side's
    // tick before it is carried forward no longer, as neither side ran meanwhile.
    void Restart(double tick, Time at);
    // How many ticks the local one is ahead of the other side's at `now`; the mean over the
    // last packets, each carried forward at the nominal pace.
    std::optional<double> Advantage(double localTick, Time now) const;
    // Stretches from more than SyncTolerance ahead until level again, so that on average
    // neither side is ahead; holds beyond HoldBeyond.
    Pace Decide(double advantage);

  private:
    static constexpr std::size_t Kept = 9;
    std::array<std::int64_t, Kept> roundTrips_{};
    std::size_t trips_ = 0;
    std::optional<std::int64_t> shortest_;
    std::optional<std::int64_t> offset_;
    struct TickSample {
        double tick = 0;
        Time at{};
    };
    std::array<TickSample, Kept> ticks_{};
    std::size_t tickSamples_ = 0;
    bool stretching_ = false;
};

}  // namespace vandrel::online
