#pragma once

#include <SDL.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "shell/input/gamepad_options.h"
#include "shell/input/held_directions.h"
#include "shell/input/key_bindings.h"
#include "shell/input/pad_repeat.h"
#include "shell/input/pad_seats.h"

namespace vandrel {

// The pads plugged in, through SDL's game controller API: each one opened when SDL reports it and
// closed when SDL reports it gone, at any moment. A pad steers the player of its seat with the
// D-pad or the left stick, and its Start and A buttons are Enter.
class Gamepads {
  public:
    using Time = PadRepeat::Time;
    // A pad's press for its player: a direction, or Enter when there is none.
    using Sink = std::function<void(Seat seat, std::optional<Direction> direction, Time when)>;

    // Starts SDL's game controller subsystem; pads already plugged in arrive as events.
    Gamepads(const GamepadOptions& settings, Sink sink);
    ~Gamepads();
    Gamepads(const Gamepads&) = delete;
    Gamepads& operator=(const Gamepads&) = delete;

    // A controller event from SDL; returns whether it was one.
    bool HandleEvent(const SDL_Event& event, Time now);
    // Reads the pads, takes their events, then gives every repeat that is due by now.
    void Poll(Time now);
    // When Poll next has something to do; PadRepeat::Never when no direction is held.
    Time NextRepeat() const;
    // A short rumble on the pad of that seat, if it has one and rumble is on.
    void Rumble(Seat seat);
    // The seat of the pad SDL knows by this instance id, if it has one.
    std::optional<Seat> SeatOf(SDL_JoystickID id) const;

  private:
    struct Subsystem {
        Subsystem();
        ~Subsystem();
    };
    struct CloseController {
        void operator()(SDL_GameController* pad) const { SDL_GameControllerClose(pad); }
    };
    struct Pad {
        SDL_JoystickID id;
        std::unique_ptr<SDL_GameController, CloseController> controller;
        std::optional<Seat> seat;
        std::array<bool, 4> dpad{};  // held on the D-pad, by Direction
        int stickX = 0;              // which way each stick axis is held: -1, 0, +1
        int stickY = 0;
        HeldDirections directions;  // by either
    };

    void Open(int deviceIndex, Time now);
    void Close(SDL_JoystickID id);
    Pad* Find(SDL_JoystickID id);
    // After the D-pad or the stick moved: a push for each newly held direction, repeats start
    // and stop.
    void Update(Pad& pad, Time now);
    // The sink's push for a direction of the pad of that seat.
    HeldDirections::Push PushFor(Seat seat, Time now);

    Subsystem subsystem_;
    GamepadOptions settings_;
    Sink sink_;
    PadSeats seats_;
    std::vector<Pad> pads_;
};

}  // namespace vandrel
