#pragma once

#include <deque>
#include <string>

#include "replay/demo.h"
#include "replay/demo_player.h"
#include "shell/input/input.h"

namespace vandrel {

// A checked demo played back: the source of the match's random draws and of its presses, which
// go through the input path in place of the keyboard and the pads.
class Playback {
  public:
    explicit Playback(std::string text);

    // The match's next random draw: the demo's own; the live one is never used.
    float Draw(float live);
    // Before each tick, with the match as the last state line shows it: presses the demo's keys
    // through input. Returns false when no tick is to run: the playback is over.
    bool BeforeTick(Input& input, const replay::Snapshot& now);

  private:
    struct Target;
    replay::DemoPlayer player_;
    std::deque<float> draws_;
};

}  // namespace vandrel
