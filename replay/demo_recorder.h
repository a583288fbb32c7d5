#pragma once

#include <string>
#include <vector>

#include "engine/keys.h"
#include "replay/match_listener.h"
#include "replay/output.h"
#include "replay/state_line.h"

namespace vandrel::replay {

// Turns what the live game does into a demo, written to an Output as it goes.
class DemoRecorder final : public MatchListener {
  public:
    explicit DemoRecorder(Output& output) : output_(output) {}

    void Drawn(float r) override;
    void Loaded(float width, float height) override;
    // A new game's draws are written before the key that starts it.
    void KeyTaken(KeyCode code) override;
    void Ticked(const Snapshot& after) override;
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
