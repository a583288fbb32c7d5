#pragma once

#include <string>
#include <vector>

#include "online/peer.h"

namespace vandrel {

// The banner's lines while a match counts down, to its start or to play going on after an
// interruption, in the window and in the page alike: whose colour, and the whole seconds left.
// None while nothing counts down, or while an interruption holds the countdown up.
std::vector<std::string> CountdownLines(const online::Peer& peer, online::Time now);
// How long a notice stays on the banner: one that begins a countdown as long as the countdown,
// whose lines show over it; any other for `otherwise`.
online::Millis ShownFor(const online::Notice& notice, online::Millis otherwise);

}  // namespace vandrel
