#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "engine/constants.h"
#include "engine/match.h"
#include "replay/state_line.h"

namespace vandrel::replay {

// The cues a match played since the log was last cleared, once a tick or once a state line, and
// the snapshot a state line shows of the match with them.
class TickLog {
  public:
    void Played(std::string_view cue) { cues_.emplace_back(cue); }
    void Clear() { cues_.clear(); }
    // The crash cue is among them: the blocks touched.
    bool Crashed() const { return std::find(cues_.begin(), cues_.end(), CrashCue) != cues_.end(); }

    // The match as a state line shows it, with the winner pictures as they are shown.
    Snapshot Of(const Match& match, bool blueWins, bool redWins) const {
        return Snapshot{match.Blue, match.Red, blueWins, redWins, cues_};
    }

  private:
    std::vector<std::string> cues_;
};

}  // namespace vandrel::replay
