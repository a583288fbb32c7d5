/*
 * Hands TranslateKey keysyms built by Key and checks which game code, if any, comes back. The
 * first two tests run the steering keys, both Enters and the letters through one shared table of
 * modifier states with the scancode left unknown, so only the keysym can decide. The third gives
 * letters a scancode that disagrees with them, and the last expects nothing for keys outside those
 * sets.
 */
#include "shell/input/keymap.h"

#include <gtest/gtest.h>

#include <optional>

#include "tests/shell/input/keysym.h"

namespace vandrel {
namespace {

// KMOD_SHIFT holds the bits of both Shift keys, so the one-sided entries would catch a test for
// the whole mask.
constexpr Uint16 ModifierStates[] = {
    KMOD_NONE, KMOD_LSHIFT, KMOD_RSHIFT, KMOD_SHIFT, KMOD_CAPS, KMOD_CAPS | KMOD_SHIFT,
    KMOD_CTRL, KMOD_ALT,    KMOD_NUM,    KMOD_GUI,   KMOD_MODE};

TEST(TranslateKey, GameKeysGiveTheirCodesInAnyModifierState) {
    struct Case {
        SDL_Keycode sym;
        KeyCode code;
    };
    for (const Case c : {Case{SDLK_UP, 38}, Case{SDLK_DOWN, 40}, Case{SDLK_LEFT, 37},
                         Case{SDLK_RIGHT, 39}, Case{SDLK_w, 87}, Case{SDLK_s, 83}, Case{SDLK_a, 65},
                         Case{SDLK_d, 68}, Case{SDLK_RETURN, 13}, Case{SDLK_KP_ENTER, 13}}) {
        for (const Uint16 mod : ModifierStates) {
            EXPECT_EQ(TranslateKey(Key(c.sym, SDL_SCANCODE_UNKNOWN, mod)),
                      std::optional<KeyCode>(c.code))
                << SDL_GetKeyName(c.sym) << " mod " << mod;
        }
    }
}

TEST(TranslateKey, EveryLetterGivesItsUpperCaseCode) {
    for (SDL_Keycode sym = SDLK_a; sym <= SDLK_z; ++sym) {
        for (const Uint16 mod : ModifierStates) {
            // SDL's letter keysyms are the lower-case characters in unbroken order, so the offset
            // carries over: SDLK_c is 2 past SDLK_a, and 'A' + 2 is 67, 'C'.
            EXPECT_EQ(TranslateKey(Key(sym, SDL_SCANCODE_UNKNOWN, mod)),
                      std::optional<KeyCode>(static_cast<KeyCode>('A' + (sym - SDLK_a))))
                << static_cast<char>(sym) << " mod " << mod;
        }
    }
}

// A letter goes by the character the layout types, not by where the key sits: W on a layout
// that puts it where Z is on US keyboards is still W.
TEST(TranslateKey, LettersGoByKeysymNotScancode) {
    EXPECT_EQ(TranslateKey(Key(SDLK_w, SDL_SCANCODE_Z)), std::optional<KeyCode>(87));
    EXPECT_EQ(TranslateKey(Key(SDLK_a, SDL_SCANCODE_Q)), std::optional<KeyCode>(65));
    EXPECT_EQ(TranslateKey(Key(SDLK_q, SDL_SCANCODE_A)), std::optional<KeyCode>(81));
}

TEST(TranslateKey, KeysWithoutACodeGiveNothing) {
    // Keys that type no character have their scancode plus SDLK_SCANCODE_MASK as keysym. Keypad 2
    // is the mask with 90, which is also 'Z', so a translation that dropped the high bits would
    // take it for a letter.
    for (const SDL_Keycode sym : std::initializer_list<SDL_Keycode>{
             SDLK_UNKNOWN, static_cast<SDL_Keycode>(0xE9) /* é */, SDLK_KP_8, SDLK_KP_2, SDLK_MENU,
             SDLK_AUDIOPLAY, SDLK_VOLUMEUP, SDLK_F24, SDLK_APPLICATION, SDLK_0, SDLK_SPACE,
             SDLK_ESCAPE, SDLK_F1, SDLK_LSHIFT, SDLK_TAB,
             static_cast<SDL_Keycode>(SDLK_SCANCODE_MASK | 0x1FF)}) {
        EXPECT_EQ(TranslateKey(Key(sym)), std::nullopt) << SDL_GetKeyName(sym);
        EXPECT_EQ(TranslateKey(Key(sym, SDL_SCANCODE_UNKNOWN, KMOD_SHIFT | KMOD_CAPS)),
                  std::nullopt);
    }
}

}  // namespace
}  // namespace vandrel
