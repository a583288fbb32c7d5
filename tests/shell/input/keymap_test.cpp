/*
 * Builds keymaps from default, rebound and position-based bindings and checks the code each gives
 * for a keysym. A KeyBindings holds a layout and a key for each seat and direction, found through
 * ActionIndex, and the Keymap made from it decides which key gives a direction's code. A key bound
 * to no direction falls back to its usual translation, unless that would steer a player.
 */
#include "shell/input/keymap.h"

#include <gtest/gtest.h>

#include <optional>

#include "tests/shell/input/keysym.h"

namespace vandrel {
namespace {

TEST(Keymap, DefaultGivesTheSameCodeAsTheUsualTranslationForEveryKey) {
    const Keymap keymap;  // the defaults, by label
    for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
        const SDL_Keycode sym = SDL_GetKeyFromScancode(SDL_Scancode(scancode));
        const SDL_Keysym key = Key(sym, SDL_Scancode(scancode));
        EXPECT_EQ(keymap.Translate(key), TranslateKey(key)) << SDL_GetKeyName(sym);
    }
}

// These codes belong to the directions, not to keys: a binding changes which key gives the code,
// while the code stays the same.
TEST(Keymap, EachDirectionHasItsPlayersCode) {
    EXPECT_EQ(CodeOf(Seat::Blue, Direction::Up), key::Up);
    EXPECT_EQ(CodeOf(Seat::Blue, Direction::Left), key::Left);
    EXPECT_EQ(CodeOf(Seat::Red, Direction::Down), key::S);
    EXPECT_EQ(CodeOf(Seat::Red, Direction::Right), key::D);
}

TEST(Keymap, BindingReplacesTheDefaultKeyAndTheOldKeyStopsSteering) {
    KeyBindings bindings;
    bindings.keys[ActionIndex(Seat::Red, Direction::Up)] = SDLK_i;
    bindings.keys[ActionIndex(Seat::Blue, Direction::Left)] = SDLK_KP_4;
    const Keymap keymap(bindings);
    EXPECT_EQ(keymap.Translate(Key(SDLK_i)), key::W);
    EXPECT_EQ(keymap.Translate(Key(SDLK_w)), std::nullopt);
    EXPECT_EQ(keymap.Translate(Key(SDLK_KP_4)), key::Left);
    EXPECT_EQ(keymap.Translate(Key(SDLK_LEFT)), std::nullopt);
    // Untouched directions and other keys stay as they were.
    EXPECT_EQ(keymap.Translate(Key(SDLK_a)), key::A);
    EXPECT_EQ(keymap.Translate(Key(SDLK_UP)), key::Up);
    EXPECT_EQ(keymap.Translate(Key(SDLK_RETURN)), key::Return);
    EXPECT_EQ(keymap.Translate(Key(SDLK_q)), TranslateKey(Key(SDLK_q)));
}

TEST(Keymap, SwappingTwoKeysIsNoConflict) {
    KeyBindings bindings;
    bindings.keys[ActionIndex(Seat::Blue, Direction::Up)] = SDLK_w;
    bindings.keys[ActionIndex(Seat::Red, Direction::Up)] = SDLK_UP;
    const Keymap keymap(bindings);
    // Each key is the other direction's default, so being bound must count before being a replaced
    // default; otherwise both would give nothing.
    EXPECT_EQ(keymap.Translate(Key(SDLK_w)), key::Up);
    EXPECT_EQ(keymap.Translate(Key(SDLK_UP)), key::W);
}

TEST(Keymap, PositionLayoutReadsScancodesWhateverTheKeyPrints) {
    KeyBindings bindings;
    bindings.layout = Layout::Position;
    // Under this layout the entries are scancodes, not keysyms, so the keys have to be replaced
    // together with the layout.
    bindings.keys = KeyBindings::Defaults(Layout::Position);
    const Keymap keymap(bindings);
    // On AZERTY the key where QWERTY has W prints Z; the one printing W sits where Z is.
    EXPECT_EQ(keymap.Translate(Key(SDLK_z, SDL_SCANCODE_W)), key::W);
    // Nothing is bound at this position, and the printed W would translate to a code that steers
    // Red, so nothing comes out.
    EXPECT_EQ(keymap.Translate(Key(SDLK_w, SDL_SCANCODE_Z)), std::nullopt);
    EXPECT_EQ(keymap.Translate(Key(SDLK_q, SDL_SCANCODE_A)), key::A);
    EXPECT_EQ(keymap.Translate(Key(SDLK_UP, SDL_SCANCODE_UP)), key::Up);
    bindings.keys[ActionIndex(Seat::Red, Direction::Up)] = SDL_SCANCODE_I;
    const Keymap moved(bindings);
    EXPECT_EQ(moved.Translate(Key(SDLK_i, SDL_SCANCODE_I)), key::W);
    // With Red's up moved to I, this position is free and the key falls back to what it prints:
    // 'Z' steers nobody, so it passes.
    EXPECT_EQ(moved.Translate(Key(SDLK_z, SDL_SCANCODE_W)), KeyCode{'Z'});
}

}  // namespace
}  // namespace vandrel
