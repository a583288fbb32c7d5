#pragma once

#include <chrono>
#include <cstdint>

// What online play starts from when nothing else is said, for the session, the game's options
// and the headless peer alike: a header of numbers alone, which needs none of online's
// libraries.
namespace vandrel::online {

// The host waits for the joiner, and plays Blue.
enum class Role : std::uint8_t { Host, Join };

// The UDP port a host listens on and a joiner calls.
inline constexpr std::uint16_t DefaultPort = 7725;
// Ticks of delay on a player's own presses, at most.
inline constexpr int MaxDelay = 4;
// Silence this long ends a session; a player may set it from 1 s to an hour.
inline constexpr std::chrono::seconds DefaultTimeout{10};
inline constexpr std::chrono::seconds LongestTimeout{3600};

}  // namespace vandrel::online
