#include "shell/video/window_events.h"

#include "shell/input/reserved_keys.h"

namespace vandrel {

namespace {

WindowEvent TakeKey(GameWindow& window, const SDL_KeyboardEvent& key) {
    if (IsFullscreenToggle(key.keysym)) {
        if (key.repeat != 0) {
            return WindowEvent::Taken;
        }
        window.ToggleFullscreen();
        return WindowEvent::Redraw;
    }
    if (IsLeaveFullscreen(key.keysym)) {
        if (key.repeat != 0) {
            return WindowEvent::Taken;
        }
        return window.LeaveFullscreen() ? WindowEvent::Redraw : WindowEvent::Escape;
    }
    return WindowEvent::Game;
}

}  // namespace

WindowEvent TakeWindowEvent(GameWindow& window, const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT: return WindowEvent::Close;
        case SDL_KEYDOWN: return TakeKey(window, event.key);
        case SDL_WINDOWEVENT:
            return event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                           event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED
                       ? WindowEvent::Redraw
                       : WindowEvent::Taken;
        default: return WindowEvent::Game;
    }
}

}  // namespace vandrel
