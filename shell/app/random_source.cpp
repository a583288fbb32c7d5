/*
 * Mixes wall-clock time and a per-object call counter into the engine's seed.
 */
#include "shell/app/random_source.h"

#include <chrono>

namespace vandrel {

void RandomSource::Randomize() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
    // seed_seq keeps 32 bits per value, so the count enters as two halves.
    std::seed_seq seq{static_cast<std::uint32_t>(nanos), static_cast<std::uint32_t>(nanos >> 32),
                      static_cast<std::uint32_t>(++reseeds_)};
    engine_.seed(seq);
}

}  // namespace vandrel
