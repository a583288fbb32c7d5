#pragma once

#include <string>
#include <string_view>

#include "engine/match.h"
#include "replay/output.h"
#include "replay/script.h"
#include "replay/script_platform.h"
#include "replay/state_line.h"

namespace vandrel::replay {

// The real match on a scripted platform, run one command at a time.
class Session {
  public:
    // Runs one command, printing to output; with no output, state lines are still kept for
    // expect, but formed only when one is checked. Throws ScriptError.
    void Run(const Command& command, Output* output);
    long long Ticks() const { return ticks_; }
    // Random numbers given and not drawn yet.
    std::size_t WaitingDraws() const { return platform_.randoms.size(); }

  private:
    void Tick(long long count, Output* output);
    Snapshot Now() const;
    // The state line a quiet run owes since its last tick, formed before anything changes.
    void SettleState();
    void PrintState(Output* output);

    ScriptPlatform platform_;
    Match match_{platform_};
    long long ticks_ = 0;
    bool stateShown_ = false;  // a state line has been printed
    bool stateOwed_ = false;   // the last one is not formed yet
    std::string lastState_;
};

}  // namespace vandrel::replay
