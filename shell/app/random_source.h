#pragma once

#include <cstdint>
#include <random>

namespace vandrel {

// Random numbers for the match: single precision, uniform on [0, 1).
class RandomSource {
  public:
    // Reseeds from the clock; two calls in the same clock tick still give different streams.
    void Randomize();
    void Seed(std::uint64_t seed) { engine_.seed(seed); }
    float Next() { return ToUnit(static_cast<std::uint32_t>(engine_())); }

    // The top 24 bits make a float that is exact and always below 1, unlike
    // std::uniform_real_distribution<float>, which can round up to 1.
    static constexpr float ToUnit(std::uint32_t bits) {
        return static_cast<float>(bits >> 8) * (1.0F / 16777216.0F);
    }

  private:
    std::mt19937 engine_{0};
    std::uint64_t reseeds_ = 0;
};

}  // namespace vandrel
