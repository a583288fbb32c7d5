#pragma once

#include <SDL.h>

#include "shell/video/game_window.h"

namespace vandrel {

// What the window made of an event, before any of it may reach the match.
enum class WindowEvent {
    Close,   // the window is to close
    Redraw,  // the window took it, and its frame must be presented again
    Taken,   // the window took it, and nothing changed on screen
    Escape,  // Escape in a window: the game's to decide
    Game,    // none of the window's: the game's input
};

// The window's own events and keys, the same for the game offline and online: closing, showing
// the frame again when uncovered or resized, and the reserved keys F11, Alt+Enter and Escape,
// which switch fullscreen and leave it (their repeats do nothing).
WindowEvent TakeWindowEvent(GameWindow& window, const SDL_Event& event);

}  // namespace vandrel
