#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <string>

namespace vandrel {

// How the pads play: the [gamepad] section.
struct GamepadOptions {
    // For Blue and Red, the order in which the seats take newly connected pads (1 or 2), or
    // nothing for a seat no pad takes.
    std::array<std::optional<int>, 2> seats{1, 2};
    std::chrono::milliseconds repeatDelay{500};
    int repeatRate = 30;  // per second; 0 for no repeats
    bool rumble = true;
    // Controller mappings of the player's own, read when the file is there.
    std::string mappings;
};

}  // namespace vandrel
