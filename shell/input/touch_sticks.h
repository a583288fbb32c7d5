#pragma once

#include <SDL.h>

#include <array>
#include <optional>

#include "engine/keys.h"
#include "shell/input/gamepads.h"
#include "shell/input/held_directions.h"

namespace vandrel {

// Two players on one touch screen, as on one keyboard: the screen's left half is Blue's stick
// and its right half Red's. A thumb's stick is centred where it lands; dragged past a small dead
// zone it holds that way (a diagonal holds two), as a pad's direction, with the pads' repeats;
// a tap that never left the dead zone is Enter. One thumb to a half: another one there is
// ignored until the first is lifted. SDL's finger events give the place across the screen's
// width, in the same unit both ways, so that the dead zone is round. Online, where a device
// steers only its own block, the whole screen is that player's one stick.
class TouchSticks {
  public:
    using Time = HeldDirections::Time;

    // whole: the one player whose stick the whole screen is; none: the two halves.
    TouchSticks(const GamepadOptions& settings, Gamepads::Sink sink,
                std::optional<Seat> whole = std::nullopt);

    // A finger event from SDL; returns whether it was one.
    bool HandleEvent(const SDL_Event& event, Time now);
    // Takes the finger events waiting, then gives every repeat of a held thumb that is due by
    // now: a thumb lifted since the last look gives no repeat after it.
    void Poll(Time now);
    // When Poll next has something to do; PadRepeat::Never when no thumb holds a direction.
    Time NextRepeat() const;

  private:
    struct Thumb {
        SDL_FingerID finger;
        float x;  // where it landed, the stick's centre
        float y;
        bool holding = false;  // out of the dead zone now
        bool dragged = false;  // out of it once: not a tap
        HeldDirections directions;
    };

    Thumb* Find(SDL_FingerID finger, Seat& seat);
    void Move(Thumb& thumb, Seat seat, float x, float y, Time now);
    HeldDirections::Push PushFor(Seat seat, Time now) const;

    GamepadOptions settings_;
    Gamepads::Sink sink_;
    std::optional<Seat> whole_;
    std::array<std::optional<Thumb>, Seats.size()> thumbs_;  // by Seat
};

}  // namespace vandrel
