#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/constants.h"
#include "engine/platform.h"
#include "engine/player.h"

namespace vandrel {

// Failure messages show a whole record instead of its bytes.
void PrintTo(const Player& player, std::ostream* out);

namespace test {

// A platform that writes down every call the match makes, in order, as short lines such as
// "SetTimerInterval 40", "Rnd 0.5 at 434x386", "SetVisible RedWins 0", "PlayCue /bang.wav".
class FakePlatform final : public Platform {
  public:
    void SetTimerInterval(int milliseconds) override;
    float ScaleWidth() const override { return width; }
    float ScaleHeight() const override { return height; }
    void Randomize() override;
    float Rnd() override;
    void SetVisible(Picture picture, bool visible) override;
    void PlayCue(Cue cue) override;

    // The calls written down since the last Take, which forgets them.
    std::vector<std::string> Take() { return std::exchange(calls, {}); }
    // Only the cue names among the calls written down so far.
    std::vector<std::string> Cues() const;

    int interval = 33;  // the timer's design value (as the window was laid out), until start-up
    float width = DesignWidth;
    float height = DesignHeight;
    // Random numbers, drawn from the front. A draw from an empty queue fails the test.
    std::deque<float> randoms;
    // When not empty, each draw first moves the playfield to the size at the front, so a test can
    // see which size the match reads after each draw.
    std::deque<std::pair<float, float>> sizeAtDraw;
    bool blueWins = false;
    bool redWins = false;
    int randomizeCount = 0;
    int hideCount = 0;
    // Called with each cue as it is played, while the match is inside the rule that plays it.
    std::function<void(Cue)> onCue;
    // Off in the soak, where a million ticks of text would cost more than the rules themselves.
    bool record = true;
    std::vector<std::string> calls;

  private:
    void Write(std::string line);
};

// The largest float below 1, the top of Rnd's range.
inline constexpr float LargestBelowOne = 1.0F - 0x1p-24F;

}  // namespace test
}  // namespace vandrel
