#pragma once

#include <string>
#include <vector>

#include "engine/keys.h"
#include "replay/output.h"
#include "replay/state_line.h"

namespace vandrel::replay {

// Turns what the live game does into a demo, written to an Output as it goes.
class DemoRecorder {
  public:
    explicit DemoRecorder(Output& output) : output_(output) {}

    // A random draw the match took.
    void Drawn(float r);
    // After the window's start-up, on a playfield of this size.
    void Loaded(float width, float height);
    // A key the match took, after it took it: a new game's draws come before it.
    void KeyTaken(KeyCode code);
    // After each tick, with the match as it then is.
    void Ticked(const Snapshot& after);
    // At the end: the last run of ticks and a last check.
    void Finish();

  private:
    void WriteDraws();
    void WriteRun();
    void WriteExpect();

    Output& output_;
    std::vector<float> draws_;
    long long ticks_ = 0;
    long long run_ = 0;  // ticks not written yet
    long long lastExpect_ = 0;
    bool decided_ = false;
    Snapshot last_;
    std::string text_;
};

}  // namespace vandrel::replay
