/*
 * Formats both sides of a desync alike, so that their lines can be compared by eye.
 */
#include "online/desync_report.h"

#include "replay/state_line.h"

namespace vandrel::online {

// The draw count is added because equal blocks with unequal counts can still part at the next
// random number.
std::string StateOf(const WorldState& state) {
    return replay::FormatState(
               state.ticks,
               replay::Snapshot{
                   state.match.Blue, state.match.Red, state.blueWins, state.redWins, {}}) +
           " draws " + std::to_string(state.draws);
}

std::string DesyncReport(const DesyncDump& dump) {
    std::string text = "desync after tick " + std::to_string(dump.tick) + "\n";
    // A missing state keeps its line, with the reason in brackets.
    text += "this side:  " + (dump.ours ? StateOf(*dump.ours) : "(no longer kept)") + "\n";
    text += "other side: " + (dump.theirs ? StateOf(*dump.theirs) : "(not received)") + "\n";
    return text;
}

}  // namespace vandrel::online
