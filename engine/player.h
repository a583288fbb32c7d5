#pragma once

#include <cstdint>

namespace vandrel {

// One block: its top-left corner, its speed in pixels per tick, and its player's health.
// The player is alive while Health is above 0.
struct Player {
    float X = 0;
    float Y = 0;
    float SpeedX = 0;
    float SpeedY = 0;
    std::int16_t Health = 0;

    friend bool operator==(const Player&, const Player&) = default;
};

}  // namespace vandrel
