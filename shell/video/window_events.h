#pragma once

#include <SDL.h>

#include <functional>
#include <optional>

#include "shell/video/game_window.h"

namespace vandrel {

// What a game does at the window's request.
struct WindowCalls {
    std::function<void()> present;  // the frame, presented again
    // Escape in a window, which is the game's to decide: whether the game goes on.
    std::function<bool()> escape;
};

// The window's own events and keys, the same for the game offline and online: closing, showing
// the frame again when uncovered or resized, and the reserved keys F11, Alt+Enter and Escape,
// which switch fullscreen and leave it (their repeats do nothing). Nothing when the event is
// none of the window's, and so the game's input; else whether the game goes on.
std::optional<bool> TakeWindowEvent(GameWindow& window, const SDL_Event& event,
                                    const WindowCalls& calls);

}  // namespace vandrel
