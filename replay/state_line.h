#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/player.h"

namespace vandrel::replay {

// What a state line shows of a match: both blocks, the winner pictures, and the cues played
// since the previous state line.
struct Snapshot {
    Player blue;
    Player red;
    bool blueWins = false;
    bool redWins = false;
    std::vector<std::string> cues;
};

// "T BX BY BSX BSY BH RX RY RSX RSY RH BW RW CUES", without an end of line. Floats are printed
// in their shortest form that reads back exactly.
std::string FormatState(long long ticks, const Snapshot& snapshot);

// The number of words in a state line.
inline constexpr std::size_t StateWords = 14;

}  // namespace vandrel::replay
