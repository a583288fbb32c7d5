/*
 * Turns the time left before a start or a resumption into two banner lines, computed afresh from
 * the peer and the given time at each call.
 */
#include "shell/netplay/countdown_lines.h"

#include <algorithm>
#include <chrono>

namespace vandrel {

std::vector<std::string> CountdownLines(const online::Peer& peer, online::Time now) {
    const bool starting = peer.GetPhase() == online::Phase::Countdown;
    const std::optional<online::Time> resumes = peer.ResumesAt();
    // Past this check, resumes holds a value whenever starting is false, so it can be dereferenced
    // below.
    if (!starting && (!resumes || peer.Interrupted())) {
        return {};
    }
    // Rounded up and kept at 1 or more: 2.1 seconds left reads 3, and a moment already reached
    // reads 1.
    const auto left =
        std::chrono::ceil<std::chrono::seconds>((starting ? peer.StartsAt() : *resumes) - now);
    const std::string counts = starting ? "Starting in " : "Resuming in ";
    return {std::string("You are ") + (peer.LocalSeat() == Seat::Blue ? "Blue" : "Red"),
            counts + std::to_string(std::max<long long>(left.count(), 1))};
}

online::Millis ShownFor(const online::Notice& notice, online::Millis otherwise) {
    return notice.startsIn > online::Millis(0) ? notice.startsIn : otherwise;
}

}  // namespace vandrel
