/*
 * Maps an SDL key symbol to the game's key code, trying ranges for letters, digits and function
 * keys and a switch for the rest, and gives nothing for a key without a code. It reads only `sym`,
 * so a caller can ask about a key by filling in that field alone.
 */
#include "shell/key_translate.h"

#include "shell/key_bindings.h"

namespace vandrel {

std::optional<KeyCode> TranslateKey(const SDL_Keysym& key) {
    const SDL_Keycode sym = key.sym;
    if (sym >= SDLK_a && sym <= SDLK_z) {
        // SDL's letter symbols are lower case, the codes upper case: SDLK_c gives 'A' + 2.
        return static_cast<KeyCode>('A' + (sym - SDLK_a));
    }
    if (sym >= SDLK_0 && sym <= SDLK_9) {
        return static_cast<KeyCode>(sym);
    }
    if (IsEnterKey(sym)) {
        return key::Return;
    }
    switch (sym) {
        case SDLK_LEFT: return key::Left;
        case SDLK_UP: return key::Up;
        case SDLK_RIGHT: return key::Right;
        case SDLK_DOWN: return key::Down;
        case SDLK_BACKSPACE: return 8;
        case SDLK_TAB: return 9;
        case SDLK_ESCAPE: return 27;
        case SDLK_SPACE: return 32;
        case SDLK_PAGEUP: return 33;
        case SDLK_PAGEDOWN: return 34;
        case SDLK_END: return 35;
        case SDLK_HOME: return 36;
        case SDLK_INSERT: return 45;
        case SDLK_DELETE: return 46;
        case SDLK_LSHIFT:
        case SDLK_RSHIFT: return 16;
        case SDLK_LCTRL:
        case SDLK_RCTRL: return 17;
        case SDLK_LALT:
        case SDLK_RALT: return 18;
        case SDLK_CAPSLOCK: return 20;
        default: break;
    }
    if (sym >= SDLK_F1 && sym <= SDLK_F12) {
        // F5 gives 112 + 4 = 116.
        return static_cast<KeyCode>(112 + (sym - SDLK_F1));
    }
    return std::nullopt;
}

}  // namespace vandrel
