#pragma once

namespace vandrel::online {

// The most ticks the shown match may run past the last confirmed one on guessed presses.
inline constexpr long long MaxWindow = 6;
// Ticks of frames, hashes, states and cues kept; every other bound stays well inside it.
inline constexpr long long History = 128;

}  // namespace vandrel::online
