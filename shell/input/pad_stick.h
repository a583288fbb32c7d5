#pragma once

#include <cstdlib>

namespace vandrel {

// A stick axis counts as pushed one way past StickPress and stays pushed until it falls back
// inside StickRelease: between the two, a stick resting near the edge of its dead zone does not
// chatter. SDL's axes run from -32768 to 32767.
inline constexpr int StickPress = 16000;
inline constexpr int StickRelease = 12000;

// Which way an axis is held now (-1, 0 or +1), given its value and which way it was held.
inline int StickSide(int value, int held) {
    const int side = value < 0 ? -1 : 1;
    if (held == side && std::abs(value) >= StickRelease) {
        return held;
    }
    return std::abs(value) >= StickPress ? side : 0;
}

}  // namespace vandrel
