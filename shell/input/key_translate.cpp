#include "shell/input/key_translate.h"

#include "shell/input/reserved_keys.h"

namespace vandrel {

std::optional<KeyCode> TranslateKey(const SDL_Keysym& key) {
    const SDL_Keycode sym = key.sym;
    // Every letter, as the codes go; the match reads W, A, S and D of them.
    if (sym >= SDLK_a && sym <= SDLK_z) {
        return static_cast<KeyCode>('A' + (sym - SDLK_a));
    }
    if (IsEnterKey(sym)) {
        return key::Return;
    }
    switch (sym) {
        case SDLK_LEFT: return key::Left;
        case SDLK_UP: return key::Up;
        case SDLK_RIGHT: return key::Right;
        case SDLK_DOWN: return key::Down;
        default: return std::nullopt;  // no other key means anything to the match
    }
}

}  // namespace vandrel
