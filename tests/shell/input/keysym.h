// A key event's keysym, as SDL hands one to the game.
#pragma once

#include <SDL.h>

namespace vandrel {

inline SDL_Keysym Key(SDL_Keycode sym, SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN,
                      Uint16 mod = KMOD_NONE) {
    SDL_Keysym key{};
    key.sym = sym;
    key.scancode = scancode;
    key.mod = mod;
    return key;
}

}  // namespace vandrel
