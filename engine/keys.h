#pragma once

#include <array>
#include <cstdint>

namespace vandrel {

// Key codes the match understands: the 16-bit virtual-key codes of the classic desktop
// keyboard, where a letter key's code is the upper-case letter it types.
using KeyCode = std::uint16_t;

namespace key {
inline constexpr KeyCode Return = 13;
inline constexpr KeyCode Left = 37;
inline constexpr KeyCode Up = 38;
inline constexpr KeyCode Right = 39;
inline constexpr KeyCode Down = 40;
inline constexpr KeyCode A = 65;
inline constexpr KeyCode D = 68;
inline constexpr KeyCode S = 83;
inline constexpr KeyCode W = 87;
}  // namespace key

enum class Seat { Blue, Red };
enum class Direction { Up, Down, Left, Right };

// A key that steers: the player whose block it pushes, which way, and its key code.
struct SteeringKey {
    Seat seat;
    Direction direction;
    KeyCode code;
};

// Every key that steers, Blue's four and then Red's, each in the order of Direction: Blue steers
// with the arrows, Red with W, S, A and D.
inline constexpr std::array<SteeringKey, 8> SteeringKeys{{
    {Seat::Blue, Direction::Up, key::Up},
    {Seat::Blue, Direction::Down, key::Down},
    {Seat::Blue, Direction::Left, key::Left},
    {Seat::Blue, Direction::Right, key::Right},
    {Seat::Red, Direction::Up, key::W},
    {Seat::Red, Direction::Down, key::S},
    {Seat::Red, Direction::Left, key::A},
    {Seat::Red, Direction::Right, key::D},
}};

}  // namespace vandrel
