#pragma once

#include <optional>
#include <string>

#include "engine/keys.h"
#include "replay/line_reader.h"
#include "replay/script.h"
#include "replay/state_line.h"

namespace vandrel::replay {

// What a demo steers when it is played back in the game.
class PlaybackTarget {
  public:
    virtual ~PlaybackTarget() = default;
    // A number for the match's next random draw.
    virtual void Queue(float r) = 0;
    // One key press, by the same path as the keyboard's.
    virtual void Press(KeyCode code) = 0;
    // The live match as a state line shows it, with the cues of the last tick.
    virtual Snapshot Now() const = 0;
};

// Steps a checked demo against the live game's ticks.
class DemoPlayer {
  public:
    explicit DemoPlayer(std::string text);
    DemoPlayer(const DemoPlayer&) = delete;
    DemoPlayer& operator=(const DemoPlayer&) = delete;

    // Everything up to and including load: the draws of the first game. The game loads next.
    void Prelude(PlaybackTarget& target);
    // Before each tick: the demo's keys and draws that come before it. Returns false, and
    // presses nothing, once the demo is over. A live state that differs from an expect line
    // throws DemoError.
    bool BeforeTick(PlaybackTarget& target);
    long long Ticks() const { return ticks_; }

  private:
    std::optional<Command> NextCommand();

    std::string text_;
    TextSource source_;
    LineReader reader_;
    long long ticks_ = 0;
    long long ticksOwed_ = 0;  // the rest of the current tick run
    bool over_ = false;
};

}  // namespace vandrel::replay
