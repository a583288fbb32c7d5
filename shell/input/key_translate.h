#pragma once

#include <SDL.h>

#include <optional>

#include "engine/keys.h"

namespace vandrel {

// The virtual-key code of a pressed key the match can read (a letter, Enter, an arrow key), or
// nothing. Letters go by the character they type on the current layout; modifiers never matter.
std::optional<KeyCode> TranslateKey(const SDL_Keysym& key);

}  // namespace vandrel
