#pragma once

#include <cstdint>

namespace vandrel {

// The hash after a fixed run of the rules: games started, keys pressed, walls hit, blocks
// crashed, a winner shown and Enter pressed, on a built-in platform. Two builds whose rules
// compute anything differently, floating point included, give different fingerprints.
std::uint64_t EngineFingerprint();

}  // namespace vandrel
