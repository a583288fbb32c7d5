/*
 * Reads demo files and runs script lines on a session, holding demos to stricter rules. RunScript
 * decides by the first line whether those rules apply; then each line is parsed, checked, run and
 * checked again for waiting draws, and the end of the script is checked last. CheckDemo sends a
 * whole text through the same loop without output and turns a script error into a DemoError with
 * its line number.
 */
#include "replay/demo.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "files/bounded_file.h"
#include "replay/line_reader.h"
#include "replay/script.h"
#include "replay/script_platform.h"
#include "replay/session.h"

namespace vandrel::replay {

namespace {

constexpr std::string_view HeaderStem = "# vandrel demo ";

const char* CommandName(Command::Kind kind) {
    switch (kind) {
        case Command::Kind::Size: return "size";
        case Command::Kind::Rnd: return "rnd";
        case Command::Kind::Load: return "load";
        case Command::Kind::Set: return "set";
        case Command::Kind::Key: return "key";
        case Command::Kind::Tick: return "tick";
        case Command::Kind::State: return "state";
        case Command::Kind::Expect: return "expect";
    }
    // Only a value outside the enumeration gets here. With no default in the switch, compilers can
    // warn when a new kind has no name.
    return "?";
}

// The order of the tests matters: a header ending in CR also begins with the stem, so it must be
// caught before the version test or it would be reported as an unsupported version.
void CheckHeader(std::string_view line) {
    if (line == DemoHeader) {
        return;
    }
    if (line.substr(0, DemoHeader.size()) == DemoHeader && line.substr(DemoHeader.size()) == "\r") {
        throw ScriptError("its lines end in CR LF; a demo's lines end in LF alone");
    }
    if (line.substr(0, HeaderStem.size()) == HeaderStem) {
        throw ScriptError("demo version " + Excerpt(line.substr(HeaderStem.size())) +
                          " is not supported (this game plays version 1)");
    }
    throw ScriptError("not a vandrel demo (it must begin with \"" + std::string(DemoHeader) +
                      "\")");
}

// The rules a demo keeps beyond those of any script: the window's playfield, one start-up
// before anything else, no edits of the match, and a bounded length.
void CheckCommand(const Command& command, bool loaded, long long ticks) {
    using Kind = Command::Kind;
    switch (command.kind) {
        case Kind::Size:
            if (loaded) {
                throw ScriptError("size comes before load");
            }
            // Whole numbers this small are exact in a float, so the comparison needs no tolerance.
            if (command.width != static_cast<float>(DesignWidth) ||
                command.height != static_cast<float>(DesignHeight)) {
                throw ScriptError("the game's playfield is size 434 386");
            }
            break;
        case Kind::Load:
            if (loaded) {
                throw ScriptError("a demo loads once");
            }
            break;
        case Kind::Set:
        case Kind::State:
            throw ScriptError(std::string(CommandName(command.kind)) +
                              " does not belong in a demo");
        case Kind::Key:
        case Kind::Tick:
        case Kind::Expect:
            if (!loaded) {
                throw ScriptError(std::string(CommandName(command.kind)) + " before load");
            }
            // Compares with what is left instead of adding, so a huge count cannot overflow a sum.
            // With 100 ticks left, "tick 101" is refused before any of it runs.
            if (command.kind == Kind::Tick && command.count > MaxDemoTicks - ticks) {
                throw ScriptError("the demo runs longer than a week (" +
                                  std::to_string(MaxDemoTicks) + " ticks)");
            }
            break;
        // Draws may be given before or after load; DemoRules::After bounds how many wait.
        case Kind::Rnd: break;
    }
}

// What the lines since the last tick add up to; the playback reads them all before the next.
class TickLoad {
  public:
    // A tick line starts the count afresh and is not counted itself, so 10,000 lines may stand
    // between two ticks and the next one throws.
    void Add(std::string_view line, bool tick) {
        if (tick) {
            lines_ = 0;
            bytes_ = 0;
            return;
        }
        ++lines_;
        // The extra byte stands for the line's LF, so that empty lines add to the bytes too.
        bytes_ += line.size() + 1;
        if (lines_ > MaxLinesPerTick) {
            throw ScriptError("more than " + std::to_string(MaxLinesPerTick) +
                              " lines between two ticks");
        }
        if (bytes_ > MaxBytesPerTick) {
            throw ScriptError("more than " + std::to_string(MaxBytesPerTick >> 20U) +
                              " MiB between two ticks");
        }
    }

  private:
    long long lines_ = 0;
    std::size_t bytes_ = 0;
};

// A demo's rules, line by line as it is read after its header.
class DemoRules {
  public:
    // Before the session runs the line's command, if it has one.
    void Before(std::string_view line, const std::optional<Command>& command, long long ticks) {
        // Lines without a command are counted as well, since comments also have to be read during
        // playback.
        load_.Add(line, command && command->kind == Command::Kind::Tick);
        if (command) {
            CheckCommand(*command, loaded_, ticks);
            // Set after the check, so the first load passes and a second one is refused.
            loaded_ = loaded_ || command->kind == Command::Kind::Load;
        }
    }
    // Checked once the command has run, because the session alone knows how many of the given
    // numbers are still undrawn.
    void After(const Session& session) const {
        if (session.WaitingDraws() > MaxWaitingDraws) {
            throw ScriptError("more than " + std::to_string(MaxWaitingDraws) +
                              " random numbers waiting to be drawn");
        }
    }
    // A missing load shows only when the lines run out, for instance in a demo that is nothing but
    // its header.
    void End() const {
        if (!loaded_) {
            throw ScriptError("the demo ends before load");
        }
    }

  private:
    bool loaded_ = false;
    TickLoad load_;
};

}  // namespace

std::string ReadDemoFile(const std::filesystem::path& path) {
    BoundedFile file = ReadBoundedFile(path.string(), MaxDemoBytes);
    switch (file.status) {
        // A member is not moved implicitly on return; without std::move the whole file would be
        // copied.
        case BoundedFile::Status::Read: return std::move(file.bytes);
        case BoundedFile::Status::Missing:
        case BoundedFile::Status::CannotOpen:
            throw DemoError(0, std::string("cannot open it: ") + std::strerror(file.error));
        case BoundedFile::Status::Directory:
            throw DemoError(0, std::string("cannot read it: ") + std::strerror(EISDIR));
        case BoundedFile::Status::NotRegular:
            throw DemoError(0, "cannot read it: it is not a regular file");
        case BoundedFile::Status::CannotRead:
            throw DemoError(0, std::string("cannot read it: ") + std::strerror(file.error));
        case BoundedFile::Status::CutShort:
            throw DemoError(0, "cannot read it: it was cut short while it was read");
        // Leaves the switch for the throw below it.
        case BoundedFile::Status::TooLarge: break;
    }
    throw DemoError(0, "larger than 64 MiB, the most a demo may hold");
}

void RunScript(LineReader& reader, Session& session, Output* output, ScriptKind kind) {
    std::optional<DemoRules> demo;
    bool first = true;
    while (const auto line = reader.Next()) {
        // The exchange clears `first` whatever the line holds, so a header further down does not
        // switch the rules on. An accepted header is neither parsed nor counted towards the lines
        // before a tick.
        if (std::exchange(first, false) &&
            (kind == ScriptKind::Demo || line->substr(0, HeaderStem.size()) == HeaderStem)) {
            CheckHeader(*line);
            demo.emplace();
            continue;
        }
        const auto command = ParseLine(*line);
        if (demo) {
            // session.Ticks() is the count before this command, which is what the week's limit is
            // measured against.
            demo->Before(*line, command, session.Ticks());
        }
        if (command) {
            session.Run(*command, output);
            if (demo) {
                demo->After(session);
            }
        }
    }
    if (demo) {
        demo->End();
    }
}

void CheckDemo(std::string_view text) {
    // RunScript sets up the demo's rules only when it gets a first line, so a text without one has
    // to be refused here.
    if (text.empty()) {
        throw DemoError(1, "not a vandrel demo (the file is empty)");
    }
    TextSource source(text);
    // Declared outside the try block, so the handler can still ask which line failed.
    LineReader reader(source);
    Session session;
    try {
        RunScript(reader, session, nullptr, ScriptKind::Demo);
    } catch (const ScriptError& error) {
        throw DemoError(reader.Number(), error.what());
    }
}

}  // namespace vandrel::replay
