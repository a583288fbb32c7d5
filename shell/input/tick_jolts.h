#pragma once

#include <cstdint>

#include "engine/match.h"

namespace vandrel {

// Which players' pads a tick shakes. The rules do not say who hit a wall, and need not: a wall is
// the one thing in a tick that costs health, and a crash is the one that plays the crash cue
// (which shakes both). Only a health already at its floor cannot fall, so a dead player who has
// hit the walls some sixteen hundred times since feels no more.
struct TickJolts {
    bool blue = false;
    bool red = false;
};

// The match's healths just before a tick.
struct BeforeTick {
    std::int16_t blueHealth = 0;
    std::int16_t redHealth = 0;
};

// Of a Match, or of the MatchState an online game shows: each holds both players.
template <typename Players>
BeforeTick Before(const Players& match) {
    return {match.Blue.Health, match.Red.Health};
}

template <typename Players>
TickJolts JoltsOf(const BeforeTick& before, const Players& after, bool crashed) {
    return {crashed || after.Blue.Health < before.blueHealth,
            crashed || after.Red.Health < before.redHealth};
}

}  // namespace vandrel
