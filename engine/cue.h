#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vandrel {

// The match's two sounds: a block hit a wall, and the blocks crashed into each other.
enum class Cue : std::uint8_t { Wall, Crash };
inline constexpr std::size_t CueKinds = 2;

// The sound's file, as the game's assets and the state lines name it.
constexpr std::string_view CueName(Cue cue) {
    return cue == Cue::Wall ? "/hitwall.wav" : "/bang.wav";
}

}  // namespace vandrel
