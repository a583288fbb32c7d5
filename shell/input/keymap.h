#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>

#include "engine/keys.h"
#include "shell/input/key_bindings.h"

namespace vandrel {

// The virtual-key code of a pressed key the match can read (a letter, Enter, an arrow key), or
// nothing. Letters go by the character they type on the current layout; modifiers never matter.
std::optional<KeyCode> TranslateKey(const SDL_Keysym& key);

// The key that gives the match's code for a letter or an arrow key, as a key binding holds it:
// SDL's key code under Layout::Label, its scancode on a QWERTY keyboard under Layout::Position.
std::int32_t BoundKeyOf(KeyCode code, Layout layout);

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
