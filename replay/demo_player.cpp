/*
 * Feeds a recorded script to a live game one tick at a time. Prelude comes first and reads up to
 * the load line; BeforeTick goes on from there with the same reader. A BeforeTick call either
 * spends a tick of the current run or carries out commands until a tick line grants the next one.
 */
#include "replay/demo_player.h"

#include <utility>

#include "replay/demo.h"

namespace vandrel::replay {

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
                // ticks_ counts the ticks granted so far, so an expect after a first `tick 5` is
                // compared at 5, before the sixth tick runs.
                const std::string live = FormatState(ticks_, target.Now());
                if (live != command->expected) {
                    throw DemoError(reader_.Number(),
                                    "expected " + command->expected + ", got " + live);
                }
                break;
            }
            case Command::Kind::Tick:
                // `tick 5` grants one tick now and leaves 4 owed, which the next four calls spend
                // without reading a line.
                ticksOwed_ = command->count - 1;
                ++ticks_;
                return true;
            default: break;
        }
    }
    return false;
}

}  // namespace vandrel::replay
