#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/keys.h"

namespace vandrel::online {

// Online each machine steers one of the two seats.
inline constexpr std::size_t SeatCount = 2;

constexpr std::size_t Index(Seat seat) {
    return static_cast<std::size_t>(seat);
}
constexpr Seat Other(Seat seat) {
    return seat == Seat::Blue ? Seat::Red : Seat::Blue;
}

// One press of a player, whichever key made it: online both key sets and the pads steer the
// local block, so a press travels as what it does, and each side turns it into its seat's key.
// The first four are the directions, in the order of Direction.
enum class Push : std::uint8_t { Up, Down, Left, Right, Enter };
inline constexpr std::uint8_t PushKinds = 5;

// The press a key of either set makes, or nothing for a key that steers nothing.
std::optional<Push> PushOfKey(KeyCode code);
// The engine's key code for a seat's press: Blue's arrows, Red's W A S D, Enter for both.
KeyCode KeyOf(Seat seat, Push push);

// More presses than this in one tick wait for the next one: no hand or pad makes them, and a
// frame has a fixed size.
inline constexpr std::size_t MaxPressesPerFrame = 8;

// One player's presses in one tick, in the order they were made.
class Frame {
  public:
    // Returns false, adding nothing, when the frame is full.
    bool Add(Push push) {
        if (count_ == MaxPressesPerFrame) {
            return false;
        }
        presses_[count_++] = push;
        return true;
    }
    bool Empty() const { return count_ == 0; }
    std::size_t Size() const { return count_; }
    const Push* begin() const { return presses_.data(); }
    const Push* end() const { return presses_.data() + count_; }

    friend bool operator==(const Frame& a, const Frame& b) {
        return a.count_ == b.count_ && std::equal(a.begin(), a.end(), b.begin());
    }

  private:
    std::array<Push, MaxPressesPerFrame> presses_{};
    std::uint8_t count_ = 0;
};

}  // namespace vandrel::online
