#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/cue.h"
#include "online/history.h"

namespace vandrel::online {

// Where the cues of the shown match go: each plays once, at the tick it is first shown.
class CueSink {
  public:
    virtual ~CueSink() = default;
    virtual void Play(Cue cue, long long tick) = 0;
};

struct CueCounts {
    long long late = 0;     // played by a re-simulation, the first time they came up
    long long dropped = 0;  // came up in a re-simulation too old to play them
};

// The cues of the shown match under rollback: a tick shown for the first time plays them all;
// simulated again, it plays only those it has more of than before, and only while fresh.
class ShownCues {
  public:
    ShownCues(CueSink* sink, CueCounts& counts) : sink_(sink), counts_(counts) {}

    void FirstShown(long long tick, const std::vector<Cue>& cues);
    // The tick simulated again while `shown` is the latest shown one.
    void ShownAgain(long long tick, long long shown, const std::vector<Cue>& cues);

  private:
    using Played = std::array<std::uint8_t, CueKinds>;  // cues of each kind played, at a tick

    void Play(long long tick, const std::vector<Cue>& cues, bool first, bool fresh);

    CueSink* sink_;
    CueCounts& counts_;
    std::array<Played, History> played_{};
};

}  // namespace vandrel::online
