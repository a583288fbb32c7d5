#pragma once

#include <array>
#include <cstddef>

#include "engine/keys.h"

namespace vandrel {

inline constexpr std::array<Seat, 2> Seats{Seat::Blue, Seat::Red};
inline constexpr std::array<Direction, 4> Directions{Direction::Up, Direction::Down,
                                                     Direction::Left, Direction::Right};
// One player's direction: Seats × Directions, seat-major, as SteeringKeys lists them.
inline constexpr std::size_t ActionCount = Seats.size() * Directions.size();
inline constexpr std::size_t ActionIndex(Seat seat, Direction direction) {
    return static_cast<std::size_t>(seat) * Directions.size() + static_cast<std::size_t>(direction);
}
// SteeringKeys[ActionIndex(seat, direction)] is the key of that seat's direction.
constexpr bool SteeringKeysInActionOrder() {
    for (std::size_t i = 0; i < SteeringKeys.size(); ++i) {
        if (ActionIndex(SteeringKeys[i].seat, SteeringKeys[i].direction) != i) {
            return false;
        }
    }
    return SteeringKeys.size() == ActionCount;
}
static_assert(SteeringKeysInActionOrder());

}  // namespace vandrel
