#include "shell/input/input.h"

#include "engine/match.h"

namespace vandrel {

Input::Input(Match& match, Keymap keymap) : match_(match), keymap_(std::move(keymap)) {}

void Input::Press(KeyCode code, Time when) {
    ++presses_;
    match_.KeyDown(code);
    if (listener_) {
        listener_(code, when);
    }
}

void Input::OpenPads(const GamepadOptions& settings) {
    if (!settings.seats[0] && !settings.seats[1]) {
        return;  // both seats off: no pad can steer, so none is opened
    }
    pads_.emplace(settings, [this](Seat seat, std::optional<Direction> direction, Time when) {
        Press(direction ? CodeOf(seat, *direction) : key::Return, when);
    });
}

bool Input::HandleEvent(const SDL_Event& event, Time now) {
    const unsigned before = presses_;
    if (event.type == SDL_KEYDOWN) {
        // Automatic repeats count as presses: holding a key keeps pushing.
        if (const std::optional<KeyCode> code = keymap_.Translate(event.key.keysym)) {
            Press(*code, now);
        }
    } else if (pads_) {
        pads_->HandleEvent(event, now);
    }
    return presses_ != before;
}

bool Input::Poll(Time now) {
    const unsigned before = presses_;
    if (pads_) {
        pads_->Poll(now);
    }
    return presses_ != before;
}

Input::Time Input::NextDeadline() const {
    return pads_ ? pads_->NextRepeat() : PadRepeat::Never;
}

void Input::Rumble(Seat seat) {
    if (pads_) {
        pads_->Rumble(seat);
    }
}

}  // namespace vandrel
