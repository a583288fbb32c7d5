#pragma once

#include <SDL.h>

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/keys.h"

namespace vandrel {

enum class Seat { Blue, Red };
enum class Direction { Up, Down, Left, Right };
inline constexpr std::array<Seat, 2> Seats{Seat::Blue, Seat::Red};
inline constexpr std::array<Direction, 4> Directions{Direction::Up, Direction::Down,
                                                     Direction::Left, Direction::Right};

// The match's own code for a player's direction: Blue steers with the arrows, Red with W A S D.
KeyCode CodeOf(Seat seat, Direction direction);

// Whether a bound key is the key's printed letter (SDL key codes) or its place on the keyboard
// (SDL scancodes, so W A S D sit where a QWERTY keyboard has them on any layout).
enum class Layout { Label, Position };

// One "name = value" line of a settings file section, with its line number for warnings.
struct Setting {
    std::string name;
    std::string value;
    int line = 0;
};

// Which key steers which player's direction. Keys that steer nothing keep their usual codes,
// except that they never stand in for a direction whose key was moved elsewhere.
class Keymap {
  public:
    // The keys of the game as it always was.
    Keymap() : Keymap(Layout::Label) {}
    explicit Keymap(Layout layout);

    // The [keys] section: "layout = label|position" and "blue.up = Up" ... "red.right = D".
    // Each bad line adds one warning "file:line: ..." and is left out; the rest still counts.
    static Keymap FromSettings(std::span<const Setting> section, std::string_view file,
                               std::vector<std::string>& warnings);

    // The match's code for a key press, or nothing for keys that have none.
    std::optional<KeyCode> Translate(const SDL_Keysym& key) const;

    Layout layout() const { return layout_; }

  private:
    static constexpr std::size_t ActionCount = Seats.size() * Directions.size();
    // A key code under Layout::Label, a scancode under Layout::Position; indexed seat-major.
    using Bound = std::int32_t;

    Layout layout_;
    std::array<Bound, ActionCount> keys_{};
};

}  // namespace vandrel
