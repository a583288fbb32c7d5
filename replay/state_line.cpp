/*
 * Formats a snapshot as words parted by single spaces: the tick count, five words for each player,
 * two picture flags and one for the cues, 14 in all as StateWords says.
 */
#include "replay/state_line.h"

#include "replay/text.h"

namespace vandrel::replay {

namespace {

void AppendPlayer(std::string& out, const Player& player) {
    for (const float value : {player.X, player.Y, player.SpeedX, player.SpeedY}) {
        AppendFloat(out, value);
        out += ' ';
    }
    out += std::to_string(player.Health);
    out += ' ';
}

}  // namespace

std::string FormatState(long long ticks, const Snapshot& snapshot) {
    std::string out = std::to_string(ticks);
    out += ' ';
    AppendPlayer(out, snapshot.blue);
    AppendPlayer(out, snapshot.red);
    out += snapshot.blueWins ? "1 " : "0 ";
    out += snapshot.redWins ? "1 " : "0 ";
    // The dash keeps the word count fixed when no cue played; several cues share one word, as
    // "a,b".
    if (snapshot.cues.empty()) {
        out += '-';
    }
    for (std::size_t i = 0; i < snapshot.cues.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        out += snapshot.cues[i];
    }
    return out;
}

}  // namespace vandrel::replay
