#pragma once

#include <string>

#include "online/world.h"
#include "replay/demo_recorder.h"
#include "replay/output.h"

namespace vandrel::online {

// The confirmed stream of an online match as the offline game keeps it: a standard demo through
// the game's recorder, and a state line for each tick, as the replay driver prints them. Either
// may be left out.
class ConfirmedStream final : public replay::MatchListener {
  public:
    ConfirmedStream(replay::Output* states, replay::DemoRecorder* demo)
        : states_(states), demo_(demo) {}

    void Drawn(float r) override;
    void Loaded(float width, float height) override;
    void KeyTaken(KeyCode code) override;
    void Ticked(const replay::Snapshot& after) override;
    // The demo's last run of ticks and its last check.
    void Finish();

  private:
    replay::Output* states_;
    replay::DemoRecorder* demo_;
    long long ticks_ = 0;  // since the start-up, for the state lines
    std::string line_;
};

}  // namespace vandrel::online
