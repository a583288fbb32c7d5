#pragma once

#include <SDL.h>

namespace vandrel {

// The keys that are Enter, by label: Enter stays Enter whatever the bindings say.
bool IsEnterKey(SDL_Keycode key);

// F11 and Alt+Enter switch fullscreen on and off. They belong to the window: whatever passes
// keys on to the match leaves these out, so an Enter with Alt held is no Enter for the game.
bool IsFullscreenToggle(const SDL_Keysym& key);

}  // namespace vandrel
