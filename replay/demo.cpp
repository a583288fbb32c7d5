#include "replay/demo.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "replay/script_platform.h"

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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
    return "?";
}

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
            if (command.kind == Kind::Tick && command.count > MaxDemoTicks - ticks) {
                throw ScriptError("the demo runs longer than a week (" +
                                  std::to_string(MaxDemoTicks) + " ticks)");
            }
            break;
        case Kind::Rnd: break;
    }
}

// What the lines since the last tick add up to; the playback reads them all before the next.
class TickLoad {
  public:
    void Add(std::string_view line, bool tick) {
        if (tick) {
            lines_ = 0;
            bytes_ = 0;
            return;
        }
        ++lines_;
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

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// The file at path opened for reading. A named pipe without a writer would hold the start-up in
// open() for good, and one with a writer is no file to check whole, so what is opened is looked
// at before anything is read.
File OpenDemoFile(const std::filesystem::path& path) {
#if defined(__unix__) || defined(__APPLE__)
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd == -1) {
        throw DemoError(0, std::string("cannot open it: ") + std::strerror(errno));
    }
    struct stat status {};
    const bool looked = fstat(fd, &status) == 0;
    const int error = looked && S_ISDIR(status.st_mode) ? EISDIR : errno;
    if (!looked || !S_ISREG(status.st_mode)) {
        close(fd);
        throw DemoError(0, "cannot read it: " + (!looked || S_ISDIR(status.st_mode)
                                                     ? std::string(std::strerror(error))
                                                     : std::string("not a regular file")));
    }
    File file(fdopen(fd, "rb"), &std::fclose);
    if (file == nullptr) {
        close(fd);
    }
#else
    File file(std::fopen(path.string().c_str(), "rb"), &std::fclose);
#endif
    if (file == nullptr) {
        throw DemoError(0, std::string("cannot open it: ") + std::strerror(errno));
    }
    return file;
}

}  // namespace

std::string ReadDemoFile(const std::filesystem::path& path) {
    const File file = OpenDemoFile(path);
    std::string text;
    char buffer[64 * 1024];
    for (;;) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
        if (got == 0) {
            if (std::ferror(file.get())) {
                throw DemoError(0, std::string("cannot read it: ") + std::strerror(errno));
            }
            return text;
        }
        if (got > MaxDemoBytes - text.size()) {
            throw DemoError(0, "larger than 64 MiB, the most a demo may hold");
        }
        text.append(buffer, got);
    }
}

void CheckDemo(std::string_view text) {
    TextSource source(text);
    LineReader reader(source);
    Session session;
    try {
        const auto first = reader.Next();
        if (!first) {
            throw DemoError(1, "not a vandrel demo (the file is empty)");
        }
        CheckHeader(*first);
        bool loaded = false;
        TickLoad load;
        while (const auto line = reader.Next()) {
            const auto command = ParseLine(*line);
            load.Add(*line, command && command->kind == Command::Kind::Tick);
            if (command) {
                CheckCommand(*command, loaded, session.Ticks());
                loaded = loaded || command->kind == Command::Kind::Load;
                session.Run(*command, nullptr);
                if (session.WaitingDraws() > MaxWaitingDraws) {
                    throw ScriptError("more than " + std::to_string(MaxWaitingDraws) +
                                      " random numbers waiting to be drawn");
                }
            }
        }
        if (!loaded) {
            throw DemoError(reader.Number(), "the demo ends before load");
        }
    } catch (const ScriptError& error) {
        throw DemoError(reader.Number(), error.what());
    }
}

DemoPlayer::DemoPlayer(std::string text)
    : text_(std::move(text)), source_(text_), reader_(source_) {}

std::optional<Command> DemoPlayer::NextCommand() {
    try {
        while (const auto line = reader_.Next()) {
            if (auto command = ParseLine(*line)) {
                return command;
            }
        }
    } catch (const ScriptError& error) {
        throw DemoError(reader_.Number(), error.what());
    }
    over_ = true;
    return std::nullopt;
}

void DemoPlayer::Prelude(PlaybackTarget& target) {
    while (const auto command = NextCommand()) {
        if (command->kind == Command::Kind::Rnd) {
            for (const float r : command->randoms) {
                target.Queue(r);
            }
        } else if (command->kind == Command::Kind::Load) {
            return;
        }
    }
}

bool DemoPlayer::BeforeTick(PlaybackTarget& target) {
    if (ticksOwed_ > 0) {
        --ticksOwed_;
        ++ticks_;
        return true;
    }
    while (!over_) {
        const auto command = NextCommand();
        if (!command) {
            break;
        }
        switch (command->kind) {
            case Command::Kind::Rnd:
                for (const float r : command->randoms) {
                    target.Queue(r);
                }
                break;
            case Command::Kind::Key: target.Press(command->key); break;
            case Command::Kind::Expect: {
                const std::string live = FormatState(ticks_, target.Now());
                if (live != command->expected) {
                    throw DemoError(reader_.Number(),
                                    "expected " + command->expected + ", got " + live);
                }
                break;
            }
            case Command::Kind::Tick:
                ticksOwed_ = command->count - 1;
                ++ticks_;
                return true;
            default: break;
        }
    }
    return false;
}

void DemoRecorder::Drawn(float r) {
    draws_.push_back(r);
}

void DemoRecorder::Loaded(float width, float height) {
    text_ = DemoHeader;
    text_ += "\nsize ";
    AppendFloat(text_, width);
    text_ += ' ';
    AppendFloat(text_, height);
    text_ += '\n';
    WriteDraws();
    text_ += "load\n";
    output_.Write(text_);
    text_.clear();
}

void DemoRecorder::KeyTaken(KeyCode code) {
    WriteRun();
    WriteDraws();
    text_ += "key ";
    text_ += std::to_string(code);
    text_ += '\n';
    output_.Write(text_);
    text_.clear();
}

void DemoRecorder::Ticked(const Snapshot& after) {
    ++ticks_;
    ++run_;
    last_ = after;
    const bool decided = after.blue.Health <= 0 || after.red.Health <= 0;
    if ((decided && !decided_) || ticks_ - lastExpect_ >= ExpectEvery) {
        WriteExpect();
    } else if (run_ >= LongestTickRun) {
        WriteRun();
    }
    decided_ = decided;
    if (!text_.empty()) {
        output_.Write(text_);
        text_.clear();
    }
}

void DemoRecorder::Finish() {
    if (ticks_ > lastExpect_) {
        WriteExpect();
    }
    if (!text_.empty()) {
        output_.Write(text_);
        text_.clear();
    }
}

void DemoRecorder::WriteDraws() {
    if (draws_.empty()) {
        return;
    }
    text_ += "rnd";
    for (const float r : draws_) {
        text_ += ' ';
        AppendFloat(text_, r);
    }
    text_ += '\n';
    draws_.clear();
}

void DemoRecorder::WriteRun() {
    if (run_ > 0) {
        text_ += "tick " + std::to_string(run_) + '\n';
    }
    run_ = 0;
}

void DemoRecorder::WriteExpect() {
    WriteRun();
    text_ += "expect ";
    text_ += FormatState(ticks_, last_);
    text_ += '\n';
    lastExpect_ = ticks_;
}

}  // namespace vandrel::replay
