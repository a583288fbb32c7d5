#pragma once

#include <SDL_keycode.h>

#include <array>
#include <cstdint>

namespace vandrel {

enum class Seat { Blue, Red };
enum class Direction { Up, Down, Left, Right };
inline constexpr std::array<Seat, 2> Seats{Seat::Blue, Seat::Red};
inline constexpr std::array<Direction, 4> Directions{Direction::Up, Direction::Down,
                                                     Direction::Left, Direction::Right};
// One player's direction: Seats × Directions, seat-major.
inline constexpr std::size_t ActionCount = Seats.size() * Directions.size();
inline constexpr std::size_t ActionIndex(Seat seat, Direction direction) {
    return static_cast<std::size_t>(seat) * Directions.size() + static_cast<std::size_t>(direction);
}

// Whether a bound key is the key's printed letter (SDL key codes) or its place on the keyboard
// (SDL scancodes, so W A S D sit where a QWERTY keyboard has them on any layout).
enum class Layout { Label, Position };

// The key of each player's direction: a key code under Layout::Label, a scancode under
// Layout::Position. By default the arrows for Blue and W S A D for Red.
struct KeyBindings {
    Layout layout = Layout::Label;
    std::array<std::int32_t, ActionCount> keys = Defaults(Layout::Label);

    static std::array<std::int32_t, ActionCount> Defaults(Layout layout);
};

}  // namespace vandrel
