#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "engine/player.h"

namespace vandrel {

// Everything the match itself holds between two calls. Online play saves it at a confirmed tick
// and puts it back to simulate again with the inputs that arrived late.
struct MatchState {
    Player Blue;
    Player Red;

    friend bool operator==(const MatchState&, const MatchState&) = default;
};

// A 64-bit FNV-1a hash of values fed in a fixed order. Floats go in by their bits, so two states
// hash alike exactly when they would print alike and play on alike.
class StateHash {
  public:
    void Add(std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            hash_ = (hash_ ^ ((value >> (8 * i)) & 0xFFU)) * Prime;
        }
    }
    void Add(float value) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value,
                    sizeof bits);  // std::bit_cast, where every target's library has it
        Add(bits, 4);
    }
    void Add(std::int16_t value) { Add(static_cast<std::uint16_t>(value), 2); }
    void Add(bool value) { Add(value ? 1U : 0U, 1); }
    void Add(const Player& player) {
        for (const float value : {player.X, player.Y, player.SpeedX, player.SpeedY}) {
            Add(value);
        }
        Add(player.Health);
    }
    void Add(const MatchState& state) {
        Add(state.Blue);
        Add(state.Red);
    }
    std::uint64_t Value() const { return hash_; }

  private:
    static constexpr std::uint64_t OffsetBasis = 0xcbf29ce484222325ULL;
    static constexpr std::uint64_t Prime = 0x100000001b3ULL;
    std::uint64_t hash_ = OffsetBasis;
};

}  // namespace vandrel
