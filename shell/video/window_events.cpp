/*
 * Sorts one SDL event for the game loop: key presses go through TakeKey, which switches the
 * window's mode before it calls present, so that the frame is placed for the new size.
 */
#include "shell/video/window_events.h"

#include "shell/input/reserved_keys.h"

namespace vandrel {

namespace {

std::optional<bool> TakeKey(GameWindow& window, const SDL_KeyboardEvent& key,
                            const WindowCalls& calls) {
    if (IsFullscreenToggle(key.keysym)) {
        if (key.repeat == 0) {
            window.ToggleFullscreen();
            calls.present();
        }
        return true;
    }
    if (IsLeaveFullscreen(key.keysym)) {
        // A held Escape goes on repeating after it has left fullscreen; swallowing the repeats
        // keeps them from reaching escape() in the window.
        if (key.repeat != 0) {
            return true;
        }
        if (window.LeaveFullscreen()) {
            calls.present();
            return true;
        }
        return calls.escape();
    }
    return std::nullopt;
}

}  // namespace

std::optional<bool> TakeWindowEvent(GameWindow& window, const SDL_Event& event,
                                    const WindowCalls& calls) {
    switch (event.type) {
        case SDL_QUIT: return false;
        case SDL_KEYDOWN: return TakeKey(window, event.key, calls);
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                calls.present();
            }
            // Other window events count as taken too, without a redraw.
            return true;
        default: return std::nullopt;
    }
}

}  // namespace vandrel
