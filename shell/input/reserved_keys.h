#pragma once

#include <SDL.h>

#include <optional>

namespace vandrel {

// The keys that are Enter, by label: Enter stays Enter whatever the bindings say.
bool IsEnterKey(SDL_Keycode key);

// F11 and Alt+Enter switch fullscreen on and off. They belong to the window: whatever passes
// keys on to the match leaves these out, so an Enter with Alt held is no Enter for the game.
bool IsFullscreenToggle(const SDL_Keysym& key);

// Escape leaves fullscreen, with any modifiers, as in most games; in a window it does nothing
// (but end a playback). It belongs to the window too, and never reaches the match.
bool IsLeaveFullscreen(const SDL_Keysym& key);

// The key Enter or the window keeps at a place on the keyboard, or nothing. SDL names no key at
// any place before its video is up, so keys bound by position are told by their place as well.
std::optional<SDL_Keycode> ReservedKeyAt(SDL_Scancode scancode);

}  // namespace vandrel
