#include "shell/input/reserved_keys.h"

namespace vandrel {

bool IsEnterKey(SDL_Keycode key) {
    return key == SDLK_RETURN || key == SDLK_KP_ENTER || key == SDLK_RETURN2;
}

bool IsFullscreenToggle(const SDL_Keysym& key) {
    return key.sym == SDLK_F11 || (IsEnterKey(key.sym) && (key.mod & KMOD_ALT) != 0);
}

}  // namespace vandrel
