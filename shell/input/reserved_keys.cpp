/*
 * Classifies keys by comparing codes, keeping no state: ReservedKeyAt goes by scancode, the others
 * by key code.
 */
#include "shell/input/reserved_keys.h"

namespace vandrel {

bool IsEnterKey(SDL_Keycode key) {
    return key == SDLK_RETURN || key == SDLK_KP_ENTER || key == SDLK_RETURN2;
}

bool IsFullscreenToggle(const SDL_Keysym& key) {
    // F11 counts with any modifiers, while an Enter key needs Alt; KMOD_ALT covers both the left
    // and the right one.
    return key.sym == SDLK_F11 || (IsEnterKey(key.sym) && (key.mod & KMOD_ALT) != 0);
}

bool IsLeaveFullscreen(const SDL_Keysym& key) {
    return key.sym == SDLK_ESCAPE;
}

std::optional<SDL_Keycode> ReservedKeyAt(SDL_Scancode scancode) {
    switch (scancode) {
        case SDL_SCANCODE_RETURN: return SDLK_RETURN;
        case SDL_SCANCODE_RETURN2: return SDLK_RETURN2;
        case SDL_SCANCODE_KP_ENTER: return SDLK_KP_ENTER;
        case SDL_SCANCODE_F11: return SDLK_F11;
        case SDL_SCANCODE_ESCAPE: return SDLK_ESCAPE;
        default: return std::nullopt;
    }
}

}  // namespace vandrel
