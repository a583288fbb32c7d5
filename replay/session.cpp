/*
 * Applies commands to the match and keeps the latest state line for expect to compare. With an
 * output, each tick forms and writes its line; without one, the line is only marked as owed, and a
 * long quiet run formats at most the last of them.
 */
#include "replay/session.h"

#include "replay/text.h"

namespace vandrel::replay {

Snapshot Session::Now() const {
    return platform_.log.Of(match_, platform_.blueWins, platform_.redWins);
}

// Clears the cue log just as printing does, so the next line lists only the cues played after this
// one.
void Session::SettleState() {
    if (stateOwed_) {
        lastState_ = FormatState(ticks_, Now());
        platform_.log.Clear();
        stateOwed_ = false;
    }
}

void Session::PrintState(Output* output) {
    stateShown_ = true;
    if (output == nullptr) {
        stateOwed_ = true;
        return;
    }
    lastState_ = FormatState(ticks_, Now());
    platform_.log.Clear();
    // The end of line is lent for the write and taken off again, because expect compares against
    // text without one.
    lastState_ += '\n';
    output->Write(lastState_);
    lastState_.pop_back();
}

void Session::Tick(long long count, Output* output) {
    for (long long i = 0; i < count; ++i) {
        if (stateOwed_) {
            // The line owed is never looked at: only the next tick's could be.
            platform_.log.Clear();
            stateOwed_ = false;
        }
        match_.Tick();
        ++ticks_;
        PrintState(output);
    }
}

void Session::Run(const Command& command, Output* output) {
    using Kind = Command::Kind;
    // Must come before the switch: a set would otherwise change the player that the owed line
    // should show. Tick is left out because it drops the owed line itself.
    if (command.kind != Kind::Tick) {
        SettleState();
    }
    switch (command.kind) {
        case Kind::Size:
            platform_.width = command.width;
            platform_.height = command.height;
            break;
        case Kind::Rnd:
            // Appended, so numbers still waiting from an earlier rnd are drawn first.
            platform_.randoms.insert(platform_.randoms.end(), command.randoms.begin(),
                                     command.randoms.end());
            break;
        case Kind::Load:
            match_.Load();
            if (output != nullptr) {
                output->Write("interval " + std::to_string(platform_.interval) + '\n');
            }
            break;
        case Kind::Set: (command.red ? match_.Red : match_.Blue) = command.player; break;
        case Kind::Key: match_.KeyDown(command.key); break;
        case Kind::Tick: Tick(command.count, output); break;
        case Kind::State: PrintState(output); break;
        case Kind::Expect:
            if (!stateShown_) {
                throw ScriptError("expect before any state line");
            }
            if (command.expected != lastState_) {
                throw ScriptError("expected " + Excerpt(command.expected, 400) + ", got " +
                                  lastState_);
            }
            break;
    }
}

}  // namespace vandrel::replay
