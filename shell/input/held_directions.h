#pragma once

#include <array>
#include <functional>

#include "engine/keys.h"
#include "shell/input/actions.h"
#include "shell/input/gamepad_options.h"
#include "shell/input/pad_repeat.h"

namespace vandrel {

// The four directions of one stick, a pad's or a thumb's, as they are held: a push the moment
// one is newly held, then its repeats, by the pads' delay and rate, while it stays held.
class HeldDirections {
  public:
    using Time = PadRepeat::Time;
    using Push = std::function<void(Direction direction)>;
    using Held = std::array<bool, Directions.size()>;  // by Direction

    explicit HeldDirections(const GamepadOptions& settings);

    // The directions held now: a push for each newly held one, and repeats start and stop.
    void Hold(const Held& held, Time now, const Push& push);
    // A push for every repeat due by now.
    void Repeat(Time now, const Push& push);
    // When the next repeat is due; PadRepeat::Never when none is held.
    Time Next() const;

  private:
    Held held_{};
    std::array<PadRepeat, Directions.size()> repeats_;
};

}  // namespace vandrel
