/*
 * Brings key, touch and pad presses together in Press, which gives each one to the target and then
 * to the listener. HandleEvent takes what arrives as events, while Poll must be called as time
 * passes to read the pads and give the repeats. NextDeadline tells when the next repeat falls due.
 */
#include "shell/input/input.h"

#include <algorithm>

#include "engine/match.h"

namespace vandrel {

// The target keeps a reference, so the match must outlive this object.
Input::Input(Match& match, Keymap keymap)
    : Input([&match](KeyCode code) { match.KeyDown(code); }, std::move(keymap)) {}

Input::Input(Target target, Keymap keymap)
    : target_(std::move(target)), keymap_(std::move(keymap)) {}

void Input::RepeatKeysItself(const GamepadOptions& settings) {
    ownRepeat_ = settings;
}

void Input::Press(KeyCode code, Time when) {
    ++presses_;
    target_(code);
    if (listener_) {
        listener_(code, when);
    }
}

void Input::OpenPads(const GamepadOptions& settings) {
    if (!settings.seats[0] && !settings.seats[1]) {
        return;  // both seats off: no pad can steer, so none is opened
    }
    // The sink captures this, so the object must stay at its address while the pads exist.
    pads_.emplace(settings, [this](Seat seat, std::optional<Direction> direction, Time when) {
        PressFor(seat, direction, when);
    });
}

void Input::OpenTouch(const GamepadOptions& settings, std::optional<Seat> whole) {
    touch_.emplace(
        settings,
        [this](Seat seat, std::optional<Direction> direction, Time when) {
            PressFor(seat, direction, when);
        },
        whole);
}

void Input::PressFor(Seat seat, std::optional<Direction> direction, Time when) {
    Press(direction ? CodeOf(seat, *direction) : key::Return, when);
}

bool Input::HandleEvent(const SDL_Event& event, Time now) {
    // A count rather than a flag, since one event may give several presses or none: a pad arriving
    // with Up and Left held gives two.
    const unsigned before = presses_;
    if (event.type == SDL_KEYDOWN && ownRepeat_) {
        if (event.key.repeat != 0) {
            return false;  // the game's own repeat, below, stands in for the desktop's
        }
        if (const std::optional<KeyCode> code = keymap_.Translate(event.key.keysym)) {
            Press(*code, now);
            // Enter is pressed once however long it is held; only the other codes get a repeat.
            if (*code != key::Return) {
                HeldKey held{
                    event.key.keysym.scancode, *code,
                    PadRepeat(ownRepeat_->repeatDelay, RepeatPeriod(ownRepeat_->repeatRate))};
                held.repeat.Press(now);
                held_.push_back(held);
            }
        }
    } else if (event.type == SDL_KEYUP && ownRepeat_) {
        // Matched by scancode, not by code, so letting go of one key leaves another with the same
        // code repeating.
        std::erase_if(held_,
                      [&](const HeldKey& k) { return k.scancode == event.key.keysym.scancode; });
    } else if (event.type == SDL_KEYDOWN) {
        // Automatic repeats count as presses: holding a key keeps pushing.
        if (const std::optional<KeyCode> code = keymap_.Translate(event.key.keysym)) {
            Press(*code, now);
        }
    } else if (!(touch_ && touch_->HandleEvent(event, now)) && pads_) {
        // The pads see only what touch did not take.
        pads_->HandleEvent(event, now);
    }
    return presses_ != before;
}

bool Input::Poll(Time now) {
    const unsigned before = presses_;
    if (pads_) {
        pads_->Poll(now);
    }
    if (touch_) {
        touch_->Poll(now);
    }
    // Press runs the target and the listener inside this loop, so neither may add or remove held
    // keys.
    for (HeldKey& held : held_) {
        if (held.repeat.Due(now)) {
            Press(held.code, now);
        }
    }
    return presses_ != before;
}

Input::Time Input::NextDeadline() const {
    Input::Time next = pads_ ? pads_->NextRepeat() : PadRepeat::Never;
    if (touch_) {
        next = std::min(next, touch_->NextRepeat());
    }
    for (const HeldKey& held : held_) {
        next = std::min(next, held.repeat.Next());
    }
    return next;
}

void Input::Rumble(Seat seat) {
    if (pads_) {
        pads_->Rumble(seat);
    }
}

}  // namespace vandrel
