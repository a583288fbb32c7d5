/*
 * Turns held directions into pushes by comparing each new set with the last one, and keeps a
 * separate repeat timer per direction that later calls to Repeat read.
 */
#include "shell/input/held_directions.h"

#include <algorithm>

namespace vandrel {

namespace {

PadRepeat RepeatOf(const GamepadOptions& settings) {
    return PadRepeat(settings.repeatDelay, RepeatPeriod(settings.repeatRate));
}

}  // namespace

HeldDirections::HeldDirections(const GamepadOptions& settings)
    : repeats_{RepeatOf(settings), RepeatOf(settings), RepeatOf(settings), RepeatOf(settings)} {}

void HeldDirections::Hold(const Held& held, Time now, const Push& push) {
    for (const Direction direction : Directions) {
        const auto i = static_cast<std::size_t>(direction);
        // With Up held before and Up and Left held now, only Left is pushed; Up keeps its running
        // repeat.
        if (held[i] == held_[i]) {
            continue;
        }
        held_[i] = held[i];
        if (held[i]) {
            repeats_[i].Press(now);
            push(direction);
        } else {
            repeats_[i].Release();
        }
    }
}

void HeldDirections::Repeat(Time now, const Push& push) {
    for (const Direction direction : Directions) {
        // At most one push per direction for each call, however late it comes.
        if (repeats_[static_cast<std::size_t>(direction)].Due(now)) {
            push(direction);
        }
    }
}

HeldDirections::Time HeldDirections::Next() const {
    Time next = PadRepeat::Never;
    for (const PadRepeat& repeat : repeats_) {
        next = std::min(next, repeat.Next());
    }
    return next;
}

}  // namespace vandrel
