#include "online/shown_cues.h"

namespace vandrel::online {

namespace {

// A re-simulation still plays a new cue of a tick at most this many ticks old; an older one
// would sound too late to belong to what the player sees.
constexpr long long LatestCueAge = 2;

}  // namespace

void ShownCues::FirstShown(long long tick, const std::vector<Cue>& cues) {
    played_[static_cast<std::size_t>(tick % History)] = {};
    Play(tick, cues, true, true);
}

void ShownCues::ShownAgain(long long tick, long long shown, const std::vector<Cue>& cues) {
    Play(tick, cues, false, shown - tick <= LatestCueAge);
}

void ShownCues::Play(long long tick, const std::vector<Cue>& cues, bool first, bool fresh) {
    Played seen{};
    Played& played = played_[static_cast<std::size_t>(tick % History)];
    for (const Cue cue : cues) {
        const auto kind = static_cast<std::size_t>(cue);
        if (++seen[kind] <= played[kind]) {
            continue;  // this one has played already
        }
        if (!fresh) {
            ++counts_.dropped;
            continue;
        }
        played[kind] = seen[kind];
        counts_.late += first ? 0 : 1;
        if (sink_ != nullptr) {
            sink_->Play(cue, tick);
        }
    }
}

}  // namespace vandrel::online
