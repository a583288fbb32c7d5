/*
 * Accepts F11 with any modifiers, or either Enter key with either Alt.
 */
#include "shell/window_keys.h"

namespace vandrel {

bool IsFullscreenToggle(const SDL_Keysym& key) {
    const bool enter = key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER;
    return key.sym == SDLK_F11 || (enter && (key.mod & KMOD_ALT) != 0);
}

}  // namespace vandrel
