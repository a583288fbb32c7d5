#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/constants.h"
#include "engine/keys.h"
#include "replay/script.h"
#include "replay/session.h"
#include "replay/state_line.h"

namespace vandrel::replay {

// A demo is a replay script of a recorded session; docs/demo-format.md describes it.
inline constexpr std::string_view DemoHeader = "# vandrel demo 1";
inline constexpr std::size_t MaxDemoBytes = std::size_t{64} << 20;  // 64 MiB
// A week of play: a demo is run whole before it is shown, and this bounds how long that takes.
inline constexpr long long MaxDemoTicks = 7LL * 24 * 60 * 60 * TickRate;
// What one tick may hold, so that playing it back takes a small part of the tick: the lines
// since the tick before (presses, draws, checks, comments) and their bytes. A flood of 50,000
// presses a second gives 2,000 a tick; a million lines held a tick for a second.
inline constexpr long long MaxLinesPerTick = 10000;
inline constexpr std::size_t MaxBytesPerTick = std::size_t{1} << 20;  // 1 MiB
// Random numbers given and not drawn yet. A recording gives each game's four just before the
// game draws them; a pile of numbers nothing draws would only cost memory.
inline constexpr std::size_t MaxWaitingDraws = 4096;
// The recorder checks the state at least this often, and after each game's deciding tick.
inline constexpr long long ExpectEvery = 250;
// The recorder writes a run of ticks at least this often, so that the file is never more than
// this behind the game.
inline constexpr long long LongestTickRun = TickRate / 2;

// What is wrong with a demo file; line is 0 when no line is to blame (a missing file, say).
class DemoError : public std::runtime_error {
  public:
    DemoError(long long line, const std::string& what) : std::runtime_error(what), line(line) {}
    long long line;
};

// The whole file, read within MaxDemoBytes. Throws DemoError.
std::string ReadDemoFile(const std::filesystem::path& path);

// Checks the text as a demo and runs it headless to its end, so that a demo that would fail
// part of the way through is refused before it starts. Throws DemoError.
void CheckDemo(std::string_view text);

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
