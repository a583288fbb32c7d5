#pragma once

#include <array>
#include <optional>

#include "shell/input/key_bindings.h"

namespace vandrel {

// Which player a newly connected pad steers. The seats fill in the order the settings give
// (Blue first, then Red, unless told otherwise); a seat that is off never takes a pad. A pad
// that finds every seat taken steers nobody, and a freed seat waits for the next pad plugged in,
// so a pad pulled out by accident gets its player back when it comes back.
class PadSeats {
  public:
    // For each seat, its place in the order (1 or 2), or nothing for off.
    using Order = std::array<std::optional<int>, 2>;

    explicit PadSeats(Order order = {1, 2}) : order_(order) {}

    std::optional<Seat> Take() {
        std::optional<Seat> best;
        for (const Seat seat : Seats) {
            const auto i = static_cast<std::size_t>(seat);
            if (order_[i] && !taken_[i] &&
                (!best || *order_[i] < *order_[static_cast<std::size_t>(*best)])) {
                best = seat;
            }
        }
        if (best) {
            taken_[static_cast<std::size_t>(*best)] = true;
        }
        return best;
    }
    void Free(Seat seat) { taken_[static_cast<std::size_t>(seat)] = false; }

  private:
    Order order_;
    std::array<bool, 2> taken_{};
};

}  // namespace vandrel
