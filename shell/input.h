#pragma once

#include <SDL.h>

#include <functional>

#include "engine/keys.h"
#include "shell/keymap.h"
#include "shell/tick_clock.h"

namespace vandrel {

class Match;

// The one way into the match. The keyboard, the pads and a demo's recorded presses all become the
// match's key codes here and reach Match::KeyDown through Press, so every source plays the same
// game, and a listener hears each press at the moment the match takes it.
class Input {
  public:
    using Time = TickClock::Clock::time_point;
    using Listener = std::function<void(KeyCode code, Time when)>;

    Input(Match& match, Keymap keymap);

    // Hands one press to the match, then to the listener.
    void Press(KeyCode code, Time when);
    // The listener, after the match, hears every press; one listener at a time, none to stop.
    void Listen(Listener listener) { listener_ = std::move(listener); }

    // A key event from SDL; returns whether the match was given a press.
    bool HandleKey(const SDL_KeyboardEvent& event, Time now);

  private:
    Match& match_;
    Keymap keymap_;
    Listener listener_;
};

}  // namespace vandrel
