#pragma once

#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/constants.h"
#include "engine/platform.h"
#include "replay/text.h"
#include "replay/tick_log.h"

namespace vandrel::replay {

// Raised when the match draws a random number that the script did not supply.
class EmptyQueue : public ScriptError {
  public:
    EmptyQueue() : ScriptError("rnd queue is empty") {}
};

// The platform stub: a fixed playfield, random numbers from a queue, and cues and pictures
// recorded instead of played and shown.
class ScriptPlatform final : public Platform {
  public:
    void SetTimerInterval(int milliseconds) override { interval = milliseconds; }
    float ScaleWidth() const override { return width; }
    float ScaleHeight() const override { return height; }
    void Randomize() override {}
    float Rnd() override;
    void SetVisible(Picture picture, bool visible) override {
        (picture == Picture::BlueWins ? blueWins : redWins) = visible;
    }
    void PlayCue(Cue cue) override { log.Played(cue); }

    int interval = 0;
    float width = DesignWidth;  // the playfield's size until a `size` command sets another
    float height = DesignHeight;
    std::deque<float> randoms;
    bool blueWins = false;
    bool redWins = false;
    TickLog log;  // the cues since the last state line
};

}  // namespace vandrel::replay
