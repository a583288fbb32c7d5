#pragma once

#include <string>

#include "online/peer.h"

namespace vandrel::online {

// A state as the desync report shows it: the state line, and how many random numbers were drawn.
std::string StateOf(const WorldState& state);

// Both sides' states at a desync, as lines for a person to compare: "desync after tick N",
// "this side:  ...", "other side: ...".
std::string DesyncReport(const DesyncDump& dump);

}  // namespace vandrel::online
