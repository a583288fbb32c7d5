/*
 * Turns a replay script into presses stamped with tick counts, then hands them to a peer as its
 * shown match reaches those ticks. Reading refuses what would edit the match, and playing keeps
 * its place between calls, so each press is made once.
 */
#include "online/script_player.h"

#include <string>

namespace vandrel::online {

OnlineScript ReadOnlineScript(replay::LineReader& reader) {
    using Kind = replay::Command::Kind;
    OnlineScript script;
    while (const auto line = reader.Next()) {
        const auto command = replay::ParseLine(*line);
        if (!command) {
            continue;
        }
        switch (command->kind) {
            case Kind::Key:
                if (const auto push = PushOfKey(command->key)) {
                    // The stamp is the sum of the ticks read so far: `tick 5`, a key and `tick 3`
                    // give a press at tick 5 and a length of 8.
                    script.presses.push_back(ScriptedPress{script.ticks, *push});
                } else {
                    throw replay::ScriptError("key " + std::to_string(command->key) +
                                              " steers nothing online (arrows, W A S D, Enter)");
                }
                break;
            case Kind::Tick: script.ticks += command->count; break;
            case Kind::Load:
            case Kind::Rnd:
            case Kind::Expect: break;
            case Kind::Size:
                if (command->width != static_cast<float>(DesignWidth) ||
                    command->height != static_cast<float>(DesignHeight)) {
                    throw replay::ScriptError("online the playfield is size 434 386");
                }
                break;
            case Kind::Set:
            case Kind::State:
                throw replay::ScriptError(
                    std::string(command->kind == Kind::Set ? "set" : "state") +
                    " cannot be played online");
        }
    }
    return script;
}

void ScriptPlayer::Play(Peer& peer, Time now) {
    if (peer.GetPhase() != Phase::Playing) {
        return;
    }
    const long long shown = peer.ShownTick();
    // The shown tick may have moved several ticks since the last call, so everything due by now
    // goes out in script order.
    while (next_ < script_.presses.size() && script_.presses[next_].tick <= shown) {
        peer.Press(script_.presses[next_++].push);
    }
    // Checked after the presses, so one stamped with the last tick is still made before the leave.
    if (shown >= script_.ticks) {
        peer.Leave(now);
    }
}

}  // namespace vandrel::online
