#pragma once

#include <cstdint>

namespace vandrel {

// The design size: the playfield's inner size in pixels as the game was laid out, the size the
// window opens at. The rules read the real size from the platform; this is the size it has.
inline constexpr int DesignWidth = 434;
inline constexpr int DesignHeight = 386;

inline constexpr float BlockSize = 18;    // side of a block, in every position test
inline constexpr float StripHeight = 20;  // the status strip; its lower line is the top wall
inline constexpr std::int16_t StartHealth = 200;  // also the length of a full health bar
inline constexpr std::int16_t WallDamage = 20;
inline constexpr float KeyImpulse = 5;
inline constexpr float Friction = 0.5F;
inline constexpr float SpeedLimit = 15;
// A wall reverses and doubles the speed across it (-2, not -1): walls are meant to hurt.
inline constexpr float ReboundFactor = -2;
// Each block takes twice the other's speed (2, not 1), so touching blocks fly apart.
inline constexpr float CrashFactor = 2;
inline constexpr int TickRate = 25;  // ticks per second

// Names the player whose block hit a wall; compared for exact equality.
inline constexpr float BlueTag = 30502;
inline constexpr float RedTag = 3059291;

inline constexpr std::int16_t LowestHealth = INT16_MIN;

}  // namespace vandrel
