// A game steered with pads, recorded as the window records it (the input's listener, after the
// match), holds the engine's key codes and plays back the same through a match with no pads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/match.h"
#include "replay/demo.h"
#include "replay/demo_player.h"
#include "replay/demo_recorder.h"
#include "shell/input/input.h"
#include "tests/engine/fake_platform.h"
#include "tests/shell/input/virtual_pad.h"

namespace vandrel {
namespace {

using namespace std::chrono_literals;

// Write appends, so the demo builds up in the order the recorder writes it. The recorder works
// through a reference to this object, and the test reads text after Finish.
class TextOutput final : public replay::Output {
  public:
    void Write(std::string_view lines) override { text += lines; }
    std::string text;
};

// Takes the fighters from the match and the wins and cues from the platform. Live play and
// playback both go through here, so they are compared on the same fields.
replay::Snapshot SnapshotOf(const Match& match, const test::FakePlatform& platform) {
    return replay::Snapshot{match.Blue, match.Red, platform.blueWins, platform.redWins,
                            platform.Cues()};
}

TEST(DemoWithPads, PadPressesAreRecordedAsKeyCodesAndPlayBackTheSame) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    // SDL's queue is shared by the whole process; events left by an earlier test would otherwise
    // reach this input.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    test::FakePlatform platform;
    // Has to agree, in value and order, with the four draws reported to the recorder below.
    platform.randoms = {0.5F, 0.5F, 0.25F, 0.25F};
    Match match(platform);
    Input input(match, Keymap());
    TextOutput output;
    replay::DemoRecorder recorder(output);
    input.Listen([&](KeyCode code, Input::Time) { recorder.KeyTaken(code); });
    match.Load();
    recorder.Drawn(0.5F);  // the draws the window would have reported
    recorder.Drawn(0.5F);
    recorder.Drawn(0.25F);
    recorder.Drawn(0.25F);
    recorder.Loaded(DesignWidth, DesignHeight);

    test::VirtualPad blue;
    test::VirtualPad red;
    input.OpenPads(GamepadOptions{});
    auto now = Input::Time(1000s);
    const auto deliver = [&] {
        input.Poll(now);
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            input.HandleEvent(event, now);
        }
    };
    // Takes in the arrival of both pads before the first tick, so that the presses below come from
    // seated pads.
    deliver();
    std::vector<std::string> live;
    const auto tick = [&](int count) {
        for (int i = 0; i < count; ++i) {
            // With the default delay of 500 ms, Left pressed at tick 1 (40 ms) is due again at 540
            // ms and so repeats first at tick 14 (560 ms).
            now += 40ms;
            deliver();
            platform.calls.clear();
            match.Tick();
            recorder.Ticked(SnapshotOf(match, platform));
            // States are numbered from 1, to agree with player.Ticks() in the played lines.
            live.push_back(
                FormatState(static_cast<long long>(live.size()) + 1, SnapshotOf(match, platform)));
        }
    };
    blue.SetButton(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);  // held: it repeats
    tick(40);
    blue.SetButton(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false);
    red.SetAxis(SDL_CONTROLLER_AXIS_LEFTY, -32767);  // the stick, up
    tick(5);
    red.SetAxis(SDL_CONTROLLER_AXIS_LEFTY, 0);
    tick(30);
    recorder.Finish();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);

    const std::string& demo = output.text;
    EXPECT_NE(demo.find("key 37\n"), std::string::npos) << demo;  // Blue's left
    EXPECT_NE(demo.find("key 87\n"), std::string::npos) << demo;  // Red's up
    ASSERT_NO_THROW(replay::CheckDemo(demo)) << demo;

    // Played back through a match that has no pads at all.
    struct Target final : replay::PlaybackTarget {
        // Declared before match, which is constructed from it.
        test::FakePlatform platform;
        Match match{platform};
        void Queue(float r) override { platform.randoms.push_back(r); }
        // Goes straight to the match, past Input, so no repeat timer can add presses to the
        // recorded ones.
        void Press(KeyCode code) override { match.KeyDown(code); }
        replay::Snapshot Now() const override { return SnapshotOf(match, platform); }
    } target;
    replay::DemoPlayer player(demo);
    // Comes before Load, just as the live platform had its random values before its own Load.
    player.Prelude(target);
    target.match.Load();
    std::vector<std::string> played;
    while (player.BeforeTick(target)) {
        target.platform.calls.clear();
        target.match.Tick();
        played.push_back(FormatState(player.Ticks(), target.Now()));
    }
    // Compares length as well as content: 40 + 5 + 30 ticks make 75 states on either side.
    EXPECT_EQ(played, live);
}

}  // namespace
}  // namespace vandrel
