/*
 * Keeps the last nine round trips and the last nine remote ticks in two rings, whose growing
 * counters modulo nine pick the slot to overwrite. The tick samples give the local side's lead,
 * which the caller passes to the pace decision.
 */
#include "online/time_sync.h"

#include <algorithm>

namespace vandrel::online {

void TimeSync::RoundTripSample(std::int64_t roundTripMs, std::int64_t offsetMs) {
    roundTrips_[trips_++ % Kept] = roundTripMs;
    // The shortest is over every sample so far, not just the ring; a tie takes the newer offset.
    if (!shortest_ || roundTripMs <= *shortest_) {
        shortest_ = roundTripMs;
        offset_ = offsetMs;
    }
}

std::optional<Millis> TimeSync::RoundTrip() const {
    if (trips_ == 0) {
        return std::nullopt;
    }
    std::array<std::int64_t, Kept> sorted = roundTrips_;
    const std::size_t n = std::min(trips_, Kept);
    // Sorts a copy, as the ring's order matters; four samples give the third smallest.
    std::nth_element(sorted.begin(), sorted.begin() + n / 2, sorted.begin() + n);
    return Millis(sorted[n / 2]);
}

void TimeSync::RemoteTick(double tick, Time now) {
    ticks_[tickSamples_++ % Kept] = TickSample{tick, now};
}

void TimeSync::Restart(double tick, Time at) {
    tickSamples_ = 0;
    stretching_ = false;
    RemoteTick(tick, at);
}

std::optional<double> TimeSync::Advantage(double localTick, Time now) const {
    const std::size_t n = std::min(tickSamples_, Kept);
    if (n == 0) {
        return std::nullopt;
    }
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::chrono::duration<double, std::milli> since = now - ticks_[i].at;
        sum += ticks_[i].tick + since.count() / TickInterval.count();
    }
    return localTick - sum / static_cast<double>(n);
}

TimeSync::Pace TimeSync::Decide(double advantage) {
    if (advantage > HoldBeyond) {
        return Pace::Hold;
    }
    // A lead of 0.15 starts stretching, 0.05 goes on with it, and 0 ends it.
    if (advantage > SyncTolerance) {
        stretching_ = true;
    } else if (advantage <= 0) {
        stretching_ = false;
    }
    return stretching_ ? Pace::Stretch : Pace::Keep;
}

}  // namespace vandrel::online
