/*
 * Feeds hand-built SDL key events into an Input joined to a Match and checks both ends of the
 * path: the speeds in the match and the calls to the listener. HandleEvent takes a whole event and
 * returns whether it counted as a press, while Press takes a key code directly. The times are
 * fixed values, so what the listener hears can be compared exactly.
 */
#include "shell/input/input.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/match.h"
#include "tests/engine/fake_platform.h"

namespace vandrel {
namespace {

using namespace std::chrono_literals;
using Time = Input::Time;
const Time Start = Time(1000s);

SDL_Event KeyEvent(Uint32 type, SDL_Keycode sym, Uint8 repeat = 0) {
    SDL_Event event{};
    event.key.type = type;
    event.key.repeat = repeat;
    event.key.keysym.sym = sym;
    // Derived from the symbol, so both fields name the same key whichever one a keymap reads.
    event.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
    return event;
}

TEST(Input, KeyPressesAndRepeatsReachTheMatchAndTheListenerInOrder) {
    test::FakePlatform platform;
    Match match(platform);
    match.Blue.Health = match.Red.Health = 200;
    Input input(match, Keymap());
    std::vector<std::pair<KeyCode, Time>> heard;
    // The sum inside is -1, -2 and -1 KeyImpulse over the three calls; it would still be 0 at the
    // first if the listener ran before the match.
    input.Listen([&](KeyCode code, Time when) {
        // The match has taken the press before the listener hears it.
        EXPECT_NE(match.Blue.SpeedY + match.Red.SpeedX, 0);
        heard.emplace_back(code, when);
    });
    EXPECT_TRUE(input.HandleEvent(KeyEvent(SDL_KEYDOWN, SDLK_UP), Start));
    EXPECT_TRUE(input.HandleEvent(KeyEvent(SDL_KEYDOWN, SDLK_UP, 1), Start + 30ms));
    EXPECT_FALSE(input.HandleEvent(KeyEvent(SDL_KEYUP, SDLK_UP), Start + 40ms));
    EXPECT_TRUE(input.HandleEvent(KeyEvent(SDL_KEYDOWN, SDLK_d), Start + 50ms));
    EXPECT_FALSE(input.HandleEvent(KeyEvent(SDL_KEYDOWN, SDLK_F13), Start + 60ms));
    // Up and its repeat add one impulse each; the release and F13 add none.
    EXPECT_EQ(match.Blue.SpeedY, -2 * KeyImpulse);
    EXPECT_EQ(match.Red.SpeedX, KeyImpulse);
    const std::vector<std::pair<KeyCode, Time>> expected{
        {key::Up, Start}, {key::Up, Start + 30ms}, {key::D, Start + 50ms}};
    EXPECT_EQ(heard, expected);
}

TEST(Input, APressFedInDirectlyCountsLikeAKey) {
    test::FakePlatform platform;
    Match match(platform);
    match.Red.Health = 200;
    Input input(match, Keymap());
    int heard = 0;
    input.Listen([&](KeyCode, Time) { ++heard; });
    input.Press(key::W, Start);
    EXPECT_EQ(match.Red.SpeedY, -KeyImpulse);
    EXPECT_EQ(heard, 1);
}

}  // namespace
}  // namespace vandrel
