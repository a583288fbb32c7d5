#pragma once

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/constants.h"
#include "replay/line_reader.h"
#include "replay/output.h"
#include "replay/session.h"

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

// A demo file that is there already, when it is not to be replaced.
class DemoFileExists : public DemoError {
  public:
    DemoFileExists() : DemoError(0, "it exists already") {}
};

// The whole file, read within MaxDemoBytes. Throws DemoError.
std::string ReadDemoFile(const std::filesystem::path& path);

// Runs a script's lines on the session, printing to output when there is one, as the replay
// driver and the game's check of a demo both do. A script whose first line claims to be a demo
// ("# vandrel demo ..."), and any script read as a demo, is held to a demo's rules as it goes:
// its header, the playfield, one load before anything else, no edits of the match, at most a
// week of ticks and MaxLinesPerTick lines or MaxBytesPerTick bytes before each tick, and no
// more than MaxWaitingDraws draws waiting. So the two programs take and refuse the same demos.
// Throws ScriptError (or ReadError from the reader) at the reader's line.
enum class ScriptKind { Script, Demo };
void RunScript(LineReader& reader, Session& session, Output* output, ScriptKind kind);

// Checks the text as a demo and runs it headless to its end, so that a demo that would fail
// part of the way through is refused before it starts. Throws DemoError.
void CheckDemo(std::string_view text);

}  // namespace vandrel::replay
