#include "shell/input/reserved_keys.h"

#include <gtest/gtest.h>

namespace vandrel {
namespace {

TEST(WindowKeys, F11AndAltEnterToggleAndEscapeLeavesInAnyOtherModifierState) {
    struct Case {
        SDL_Keycode sym;
        Uint16 mod;
        bool toggles;
        bool leaves;
    };
    const Case cases[] = {
        {SDLK_F11, KMOD_NONE, true, false},
        {SDLK_F11, KMOD_SHIFT, true, false},
        {SDLK_F11, KMOD_CTRL | KMOD_NUM, true, false},
        {SDLK_RETURN, KMOD_LALT, true, false},
        {SDLK_RETURN, KMOD_RALT, true, false},
        {SDLK_RETURN, KMOD_ALT | KMOD_SHIFT | KMOD_CAPS, true, false},
        {SDLK_KP_ENTER, KMOD_LALT, true, false},
        {SDLK_RETURN2, KMOD_LALT, true, false},  // every Enter SDL has, as the game reads Enter
        {SDLK_ESCAPE, KMOD_NONE, false, true},
        {SDLK_ESCAPE, KMOD_SHIFT | KMOD_CAPS, false, true},
        {SDLK_ESCAPE, KMOD_LALT, false, true},
        // Enter alone, and with other modifiers, stays the game's.
        {SDLK_RETURN, KMOD_NONE, false, false},
        {SDLK_RETURN, KMOD_CTRL | KMOD_SHIFT | KMOD_GUI, false, false},
        {SDLK_RETURN, KMOD_MODE, false, false},  // AltGr is not Alt
        {SDLK_KP_ENTER, KMOD_NUM, false, false},
        // Other keys with Alt, and the neighbours of F11 and of Escape.
        {SDLK_UP, KMOD_LALT, false, false},
        {SDLK_w, KMOD_LALT, false, false},
        {SDLK_LALT, KMOD_LALT, false, false},
        {SDLK_F10, KMOD_NONE, false, false},
        {SDLK_F12, KMOD_NONE, false, false},
        {SDLK_F1, KMOD_NONE, false, false},
        {SDLK_BACKQUOTE, KMOD_NONE, false, false},
        {SDLK_BACKSPACE, KMOD_NONE, false, false},
    };
    for (const Case& c : cases) {
        SDL_Keysym key{};
        key.sym = c.sym;
        key.mod = c.mod;
        EXPECT_EQ(IsFullscreenToggle(key), c.toggles) << SDL_GetKeyName(c.sym) << " mod " << c.mod;
        EXPECT_EQ(IsLeaveFullscreen(key), c.leaves) << SDL_GetKeyName(c.sym) << " mod " << c.mod;
    }
}

}  // namespace
}  // namespace vandrel
