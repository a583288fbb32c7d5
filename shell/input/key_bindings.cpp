#include "shell/input/key_bindings.h"

#include <SDL_scancode.h>

namespace vandrel {

std::array<std::int32_t, ActionCount> KeyBindings::Defaults(Layout layout) {
    if (layout == Layout::Label) {
        return {SDLK_UP, SDLK_DOWN, SDLK_LEFT, SDLK_RIGHT, SDLK_w, SDLK_s, SDLK_a, SDLK_d};
    }
    return {SDL_SCANCODE_UP, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT,
            SDL_SCANCODE_W,  SDL_SCANCODE_S,    SDL_SCANCODE_A,    SDL_SCANCODE_D};
}

}  // namespace vandrel
