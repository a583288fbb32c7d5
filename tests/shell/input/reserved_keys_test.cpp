#include "shell/input/reserved_keys.h"

#include <gtest/gtest.h>

namespace vandrel {
namespace {

TEST(IsFullscreenToggle, F11AndAltEnterOnlyInAnyOtherModifierState) {
    struct Case {
        SDL_Keycode sym;
        Uint16 mod;
        bool toggles;
    };
    const Case cases[] = {
        {SDLK_F11, KMOD_NONE, true},
        {SDLK_F11, KMOD_SHIFT, true},
        {SDLK_F11, KMOD_CTRL | KMOD_NUM, true},
        {SDLK_RETURN, KMOD_LALT, true},
        {SDLK_RETURN, KMOD_RALT, true},
        {SDLK_RETURN, KMOD_ALT | KMOD_SHIFT | KMOD_CAPS, true},
        {SDLK_KP_ENTER, KMOD_LALT, true},
        {SDLK_RETURN2, KMOD_LALT, true},  // every Enter SDL has, as the game reads Enter
        // Enter alone, and with other modifiers, stays the game's.
        {SDLK_RETURN, KMOD_NONE, false},
        {SDLK_RETURN, KMOD_CTRL | KMOD_SHIFT | KMOD_GUI, false},
        {SDLK_RETURN, KMOD_MODE, false},  // AltGr is not Alt
        {SDLK_KP_ENTER, KMOD_NUM, false},
        // Other keys with Alt, and the neighbours of F11.
        {SDLK_UP, KMOD_LALT, false},
        {SDLK_w, KMOD_LALT, false},
        {SDLK_LALT, KMOD_LALT, false},
        {SDLK_F10, KMOD_NONE, false},
        {SDLK_F12, KMOD_NONE, false},
    };
    for (const Case& c : cases) {
        SDL_Keysym key{};
        key.sym = c.sym;
        key.mod = c.mod;
        EXPECT_EQ(IsFullscreenToggle(key), c.toggles) << SDL_GetKeyName(c.sym) << " mod " << c.mod;
    }
}

}  // namespace
}  // namespace vandrel
