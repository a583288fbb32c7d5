#pragma once

#include <cstddef>
#include <vector>

#include "online/frame.h"
#include "online/peer.h"
#include "replay/line_reader.h"
#include "replay/script.h"

namespace vandrel::online {

// A press of the local player, made once the shown match has run this many ticks.
struct ScriptedPress {
    long long tick = 0;
    Push push = Push::Up;
};

// A replay script read as one player's part of an online match: each `key` is a press at the
// tick the `tick` lines before it reach, and the script's last tick is when the player leaves.
// `load`, `rnd` and `expect` are skipped (the match loads itself, the draws are shared, and
// what the other player does decides every state); `size`, `set` and `state` cannot be played
// online. Throws replay::ScriptError, which the caller numbers by the reader's line.
struct OnlineScript {
    std::vector<ScriptedPress> presses;
    long long ticks = 0;
};
OnlineScript ReadOnlineScript(replay::LineReader& reader);

// Plays a script through a peer, in real time or in a test's.
class ScriptPlayer {
  public:
    explicit ScriptPlayer(OnlineScript script) : script_(std::move(script)) {}

    // The presses due by the peer's shown tick, and the leave once the script is over.
    void Play(Peer& peer, Time now);

  private:
    OnlineScript script_;
    std::size_t next_ = 0;
};

}  // namespace vandrel::online
