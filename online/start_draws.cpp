#include "online/start_draws.h"

namespace vandrel::online {

namespace {

// SplitMix64's step and mix: a counter-based generator whose whole state is one number.
constexpr std::uint64_t Golden = 0x9e3779b97f4a7c15ULL;

constexpr std::uint64_t Mix(std::uint64_t z) {
    z = (z ^ (z >> 30U)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27U)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31U);
}

}  // namespace

// The two nonces go in through different mixes, so swapping them gives other draws.
StartDraws::StartDraws(std::uint64_t hostNonce, std::uint64_t joinNonce)
    : position_(Mix(hostNonce) ^ Mix(Mix(joinNonce) + Golden)) {}

float StartDraws::Next() {
    position_ += Golden;
    return static_cast<float>(Mix(position_) >> 40U) * (1.0F / 16777216.0F);
}

}  // namespace vandrel::online
