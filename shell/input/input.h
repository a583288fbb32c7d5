#pragma once

#include <SDL.h>

#include <functional>
#include <optional>
#include <vector>

#include "engine/keys.h"
#include "shell/input/gamepads.h"
#include "shell/input/keymap.h"
#include "shell/input/pad_repeat.h"
#include "shell/input/touch_sticks.h"
#include "shell/loop/tick_clock.h"

namespace vandrel {

class Match;

// The one way into the match. The keyboard, the pads with their repeats, the thumbs on a touch
// screen and a demo's recorded presses all become the match's key codes here and reach
// Match::KeyDown through Press, so every source plays the same game, and a listener hears each
// press at the moment the match takes it.
class Input {
  public:
    using Time = TickClock::Clock::time_point;
    using Listener = std::function<void(KeyCode code, Time when)>;

    // Where the presses go: the match offline; online the session, which hands them to its
    // match at their tick.
    using Target = std::function<void(KeyCode code)>;

    Input(Match& match, Keymap keymap);
    Input(Target target, Keymap keymap);

    // Hands one press to the match, then to the listener.
    void Press(KeyCode code, Time when);
    // The listener, after the match, hears every press; one listener at a time, none to stop.
    void Listen(Listener listener) { listener_ = std::move(listener); }

    // Starts listening to pads; without this call the game never touches them.
    void OpenPads(const GamepadOptions& settings);
    // Lets thumbs on a touch screen steer, with the pads' repeats: each half of the screen a
    // player's stick, or with `whole` the whole screen that player's one stick; without this
    // call touches are nothing to the game.
    void OpenTouch(const GamepadOptions& settings, std::optional<Seat> whole = std::nullopt);

    // A key, pad or finger event from SDL; returns whether the match was given a press. Where the
    // game repeats held keys itself (online), the desktop's repeats are left out.
    bool HandleEvent(const SDL_Event& event, Time now);
    // Held keys repeat by the pads' own delay and rate from now on, on every machine alike,
    // instead of by the desktop's repeat; Poll gives the repeats.
    void RepeatKeysItself(const GamepadOptions& settings);
    // Reads the pads and gives their presses and the repeats due by now; the window's loop calls
    // it at each tick, before the tick's events, and at NextDeadline. Returns whether the match
    // was given a press.
    bool Poll(Time now);
    // When Poll must run next besides the tick: the next repeat; PadRepeat::Never when no
    // direction is held.
    Time NextDeadline() const;
    // A short rumble on the pad that steers this player, if any.
    void Rumble(Seat seat);

    // The pads, while they are open; for the tests.
    const Gamepads* Pads() const { return pads_ ? &*pads_ : nullptr; }

  private:
    // A pad's or a thumb's press for its player: a direction, or Enter when there is none.
    void PressFor(Seat seat, std::optional<Direction> direction, Time when);

    Target target_;
    Keymap keymap_;
    Listener listener_;
    std::optional<Gamepads> pads_;
    std::optional<TouchSticks> touch_;
    struct HeldKey {
        SDL_Scancode scancode;
        KeyCode code;
        PadRepeat repeat;
    };
    std::optional<GamepadOptions> ownRepeat_;
    std::vector<HeldKey> held_;
    unsigned presses_ = 0;
};

}  // namespace vandrel
