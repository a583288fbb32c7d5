#include "shell/input/touch_sticks.h"

#include <algorithm>
#include <cmath>

#include "shell/input/queued_events.h"

namespace vandrel {

namespace {

// In screen widths: about a third of a thumb's width on a phone held upright.
constexpr float DeadZone = 0.03F;
// A thumb that holds a direction lets go only once back this near its centre: a thumb resting
// at the edge of the dead zone does not chatter, as a pad's stick does not.
constexpr float ReleaseZone = 0.02F;
// A drag within this angle of an axis holds that direction alone; between two axes' it holds
// both, a diagonal: the circle cut into eight equal ways.
constexpr float OneWaySlope = 0.41421356F;  // tan 22.5 degrees
constexpr float SplitAt = 0.5F;             // the two players' halves

std::size_t SeatIndex(Seat seat) {
    return static_cast<std::size_t>(seat);
}

}  // namespace

TouchSticks::TouchSticks(const GamepadOptions& settings, Gamepads::Sink sink,
                         std::optional<Seat> whole)
    : settings_(settings), sink_(std::move(sink)), whole_(whole) {}

TouchSticks::Thumb* TouchSticks::Find(SDL_FingerID finger, Seat& seat) {
    for (const Seat each : Seats) {
        std::optional<Thumb>& thumb = thumbs_[SeatIndex(each)];
        if (thumb && thumb->finger == finger) {
            seat = each;
            return &*thumb;
        }
    }
    return nullptr;
}

bool TouchSticks::HandleEvent(const SDL_Event& event, Time now) {
    if (event.type != SDL_FINGERDOWN && event.type != SDL_FINGERMOTION &&
        event.type != SDL_FINGERUP) {
        return false;
    }
    const SDL_TouchFingerEvent& finger = event.tfinger;
    if (event.type == SDL_FINGERDOWN) {
        const Seat seat = whole_.value_or(finger.x < SplitAt ? Seat::Blue : Seat::Red);
        std::optional<Thumb>& thumb = thumbs_[SeatIndex(seat)];
        if (!thumb) {
            thumb.emplace(Thumb{.finger = finger.fingerId,
                                .x = finger.x,
                                .y = finger.y,
                                .directions = HeldDirections(settings_)});
        }
        return true;
    }
    Seat seat = Seat::Blue;
    Thumb* thumb = Find(finger.fingerId, seat);
    if (thumb == nullptr) {
        return true;  // a second thumb on a half
    }
    if (event.type == SDL_FINGERMOTION) {
        Move(*thumb, seat, finger.x, finger.y, now);
        return true;
    }
    thumb->directions.Hold({}, now, PushFor(seat, now));
    if (!thumb->dragged) {
        sink_(seat, std::nullopt, now);  // a tap: Enter
    }
    thumbs_[SeatIndex(seat)].reset();
    return true;
}

void TouchSticks::Move(Thumb& thumb, Seat seat, float x, float y, Time now) {
    const float dx = x - thumb.x;
    const float dy = y - thumb.y;
    const float distance = std::hypot(dx, dy);
    thumb.holding = distance >= (thumb.holding ? ReleaseZone : DeadZone);
    HeldDirections::Held held{};
    if (thumb.holding) {
        thumb.dragged = true;
        const bool across = std::abs(dx) > std::abs(dy) * OneWaySlope;
        const bool along = std::abs(dy) > std::abs(dx) * OneWaySlope;
        held = {along && dy < 0, along && dy > 0, across && dx < 0, across && dx > 0};
    }
    thumb.directions.Hold(held, now, PushFor(seat, now));
}

HeldDirections::Push TouchSticks::PushFor(Seat seat, Time now) const {
    return [this, seat, now](Direction direction) { sink_(seat, direction, now); };
}

void TouchSticks::Poll(Time now) {
    TakeQueuedEvents(SDL_FINGERDOWN, SDL_FINGERMOTION,
                     [&](const SDL_Event& event) { HandleEvent(event, now); });
    for (const Seat seat : Seats) {
        if (std::optional<Thumb>& thumb = thumbs_[SeatIndex(seat)]) {
            thumb->directions.Repeat(now, PushFor(seat, now));
        }
    }
}

TouchSticks::Time TouchSticks::NextRepeat() const {
    Time next = PadRepeat::Never;
    for (const std::optional<Thumb>& thumb : thumbs_) {
        if (thumb) {
            next = std::min(next, thumb->directions.Next());
        }
    }
    return next;
}

}  // namespace vandrel
