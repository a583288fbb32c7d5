#pragma once

#include <functional>
#include <string>
#include <vector>

#include "online/notice.h"
#include "online/peer.h"

namespace vandrel {

// What an online game's banner and title say, alike in the desktop's window and in the page:
// the session's notices as they come (the last for a while, an interruption for as long as it
// lasts, the one that ended the match for good), and between them the lines of each phase.
class BannerWords {
  public:
    using Time = online::Time;

    // A notice of the session, in the words the program chose for it.
    void Take(const online::Notice& notice, std::string words, Time now);
    // The match is over: its last notice stays on the banner.
    void Hold() { until_ = Time::max(); }

    using Waiting = std::function<std::vector<std::string>()>;
    // The banner's lines now; `waiting` gives those while the session waits for the other side
    // (where a host waits, or what a joiner joins), which only the program knows.
    std::vector<std::string> Lines(const online::Peer& peer, Time now,
                                   const Waiting& waiting) const;

  private:
    std::string last_;
    std::string interruption_;  // the words of the interruption shown while it lasts
    Time until_{};
};

// The window's title online: the colour played, the code met by, and while playing the round
// trip and the delay.
std::string OnlineTitle(const online::Peer& peer, const std::string& code);

// A line of words for the banner: it begins with a capital, as the banner's own lines do, where
// standard error's stay as said.
std::string BannerLine(std::string line);

// The other side's colour.
std::string OpponentName(const online::Peer& peer);

}  // namespace vandrel
