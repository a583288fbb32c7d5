#pragma once

#include <string>
#include <vector>

#include "engine/cue.h"
#include "engine/match.h"
#include "replay/state_line.h"

namespace vandrel::replay {

// The cues a match played since the log was last cleared, once a tick or once a state line, and
// the snapshot a state line shows of the match with them.
class TickLog {
  public:
    void Played(Cue cue) {
        cues_.emplace_back(CueName(cue));
        crashed_ = crashed_ || cue == Cue::Crash;
    }
    void Clear() {
        cues_.clear();
        crashed_ = false;
    }
    // The crash cue is among them: the blocks touched.
    bool Crashed() const { return crashed_; }

    // The match as a state line shows it, with the winner pictures as they are shown.
    Snapshot Of(const Match& match, bool blueWins, bool redWins) const {
        return Snapshot{match.Blue, match.Red, blueWins, redWins, cues_};
    }

  private:
    std::vector<std::string> cues_;
    bool crashed_ = false;
};

}  // namespace vandrel::replay
