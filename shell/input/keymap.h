#pragma once

#include <SDL.h>

#include <optional>

#include "engine/keys.h"
#include "shell/input/key_bindings.h"

namespace vandrel {

// The match's own code for a player's direction: Blue steers with the arrows, Red with W A S D.
KeyCode CodeOf(Seat seat, Direction direction);

// Which key steers which player's direction. Keys that steer nothing keep their usual codes,
// except that they never stand in for a direction whose key was moved elsewhere.
class Keymap {
  public:
    // The keys of the game as it always was, unless told otherwise.
    explicit Keymap(const KeyBindings& bindings = {}) : bindings_(bindings) {}

    // The match's code for a key press, or nothing for keys that have none.
    std::optional<KeyCode> Translate(const SDL_Keysym& key) const;

  private:
    KeyBindings bindings_;
};

}  // namespace vandrel
