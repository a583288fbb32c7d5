#include "shell/input/touch_sticks.h"

#include <gtest/gtest.h>

#include <vector>

#include "shell/input/input.h"

namespace vandrel {
namespace {

using namespace std::chrono_literals;
using Time = Input::Time;
const Time Start = Time(1000s);

SDL_Event Finger(Uint32 type, SDL_FingerID finger, float x, float y) {
    SDL_Event event{};
    event.tfinger.type = type;
    event.tfinger.fingerId = finger;
    event.tfinger.x = x;
    event.tfinger.y = y;
    return event;
}

// The thumbs through the game's one way into the match, which takes what they press.
struct Thumbs {
    std::vector<KeyCode> taken;
    Input input{[this](KeyCode code) { taken.push_back(code); }, Keymap()};

    // whole: the player whose one stick the whole screen is, as online.
    explicit Thumbs(std::optional<Seat> whole = std::nullopt) {
        input.OpenTouch(GamepadOptions{}, whole);
    }
    void Event(Uint32 type, SDL_FingerID finger, float x, float y, Time when = Start) {
        input.HandleEvent(Finger(type, finger, x, y), when);
    }
};

// Places across the screen's width: a thumb on each half, and drags from there.
constexpr float BlueX = 0.25F;
constexpr float RedX = 0.75F;
constexpr float Y = 1.2F;
constexpr float Drag = 0.1F;    // well past the dead zone
constexpr float Nudge = 0.01F;  // within it

struct DragCase {
    const char* name;
    float x, dx, dy;
    std::vector<KeyCode> taken;
};

TEST(TouchSticks, ADragPastTheDeadZoneIsOnePressThatWayForTheHalfsPlayer) {
    const std::vector<DragCase> cases{
        {"down on the left is Blue's down", BlueX, 0, Drag, {key::Down}},
        {"up on the left", BlueX, 0, -Drag, {key::Up}},
        {"left on the right is Red's left", RedX, -Drag, 0, {key::A}},
        {"right on the right", RedX, Drag, 0, {key::D}},
        {"a little off an axis is still one way", BlueX, Drag, Drag / 4, {key::Right}},
        {"a diagonal is two ways", RedX, Drag, -Drag, {key::W, key::D}},
        {"within the dead zone, lifted, is a tap: Enter", BlueX, Nudge, 0, {key::Return}},
    };
    for (const DragCase& c : cases) {
        Thumbs thumbs;
        thumbs.Event(SDL_FINGERDOWN, 1, c.x, Y);
        thumbs.Event(SDL_FINGERMOTION, 1, c.x + c.dx, Y + c.dy);
        thumbs.Event(SDL_FINGERUP, 1, c.x + c.dx, Y + c.dy, Start + 100ms);
        std::sort(thumbs.taken.begin(), thumbs.taken.end());
        std::vector<KeyCode> expected = c.taken;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(thumbs.taken, expected) << c.name;
    }
}

TEST(TouchSticks, AHeldDragRepeatsAsAHeldPadDirectionUntilLiftedOrBroughtBack) {
    Thumbs thumbs;
    const GamepadOptions pads;
    thumbs.Event(SDL_FINGERDOWN, 7, BlueX, Y);
    thumbs.Event(SDL_FINGERMOTION, 7, BlueX, Y + Drag);
    EXPECT_EQ(thumbs.input.NextDeadline(), Start + pads.repeatDelay);
    const Time second = Start + pads.repeatDelay + 1s;
    thumbs.input.Poll(Start + pads.repeatDelay);
    thumbs.input.Poll(second);  // a stall's repeats count once
    EXPECT_EQ(thumbs.taken, std::vector<KeyCode>(3, key::Down));
    // Back near the centre, but not quite inside the dead zone: still held.
    thumbs.Event(SDL_FINGERMOTION, 7, BlueX, Y + 0.025F, second);
    EXPECT_NE(thumbs.input.NextDeadline(), PadRepeat::Never);
    thumbs.Event(SDL_FINGERMOTION, 7, BlueX, Y, second);
    EXPECT_EQ(thumbs.input.NextDeadline(), PadRepeat::Never);
    thumbs.Event(SDL_FINGERUP, 7, BlueX, Y, second);
    EXPECT_EQ(thumbs.taken.size(), 3U) << "a thumb that dragged is no tap when lifted";
}

TEST(TouchSticks, BothThumbsAtOnceAndASecondThumbOnAHalfIgnored) {
    Thumbs thumbs;
    thumbs.Event(SDL_FINGERDOWN, 1, BlueX, Y);
    thumbs.Event(SDL_FINGERDOWN, 2, RedX, Y);
    thumbs.Event(SDL_FINGERDOWN, 3, BlueX + 0.1F, Y);  // Blue's half has its thumb
    thumbs.Event(SDL_FINGERMOTION, 2, RedX, Y - Drag);
    thumbs.Event(SDL_FINGERMOTION, 3, BlueX + 0.1F, Y + Drag);
    thumbs.Event(SDL_FINGERMOTION, 1, BlueX - Drag, Y);
    EXPECT_EQ(thumbs.taken, (std::vector<KeyCode>{key::W, key::Left}));
    thumbs.Event(SDL_FINGERUP, 3, BlueX + 0.1F, Y + Drag);
    thumbs.Event(SDL_FINGERUP, 1, BlueX - Drag, Y);
    EXPECT_EQ(thumbs.taken.size(), 2U);
}

TEST(TouchSticks, OneStickOverTheWholeScreenSteersItsPlayerFromEitherHalf) {
    for (const Seat seat : Seats) {
        Thumbs thumbs(seat);
        const KeyCode up = seat == Seat::Blue ? key::Up : key::W;
        const KeyCode right = seat == Seat::Blue ? key::Right : key::D;
        thumbs.Event(SDL_FINGERDOWN, 1, BlueX, Y);
        thumbs.Event(SDL_FINGERMOTION, 1, BlueX, Y - Drag);
        thumbs.Event(SDL_FINGERUP, 1, BlueX, Y - Drag);
        // The other half is the same stick: its thumb steers this player, not the other.
        thumbs.Event(SDL_FINGERDOWN, 2, RedX, Y);
        thumbs.Event(SDL_FINGERMOTION, 2, RedX + Drag, Y);
        // A second thumb anywhere waits for the first to be lifted.
        thumbs.Event(SDL_FINGERDOWN, 3, BlueX, Y);
        thumbs.Event(SDL_FINGERMOTION, 3, BlueX, Y + Drag);
        thumbs.Event(SDL_FINGERUP, 3, BlueX, Y + Drag);
        thumbs.Event(SDL_FINGERUP, 2, RedX + Drag, Y);
        // A tap is Enter, as on the two halves.
        thumbs.Event(SDL_FINGERDOWN, 4, RedX, Y);
        thumbs.Event(SDL_FINGERUP, 4, RedX, Y);
        EXPECT_EQ(thumbs.taken, (std::vector<KeyCode>{up, right, key::Return}));
    }
}

}  // namespace
}  // namespace vandrel
