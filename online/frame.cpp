/*
 * Turns key codes into presses and a seat's presses back into key codes. Both ways search the one
 * table SteeringKeys, and Enter, which is not looked up there, is handled first.
 */
#include "online/frame.h"

#include <algorithm>

namespace vandrel::online {

std::optional<Push> PushOfKey(KeyCode code) {
    if (code == key::Return) {
        return Push::Enter;
    }
    // The seat is ignored, so the Up key of either set gives Push::Up.
    const auto* it = std::find_if(SteeringKeys.begin(), SteeringKeys.end(),
                                  [code](const SteeringKey& k) { return k.code == code; });
    if (it == SteeringKeys.end()) {
        return std::nullopt;
    }
    return static_cast<Push>(it->direction);
}

KeyCode KeyOf(Seat seat, Push push) {
    if (push == Push::Enter) {
        return key::Return;
    }
    const auto direction = static_cast<Direction>(push);
    const auto* it = std::find_if(
        SteeringKeys.begin(), SteeringKeys.end(),
        [&](const SteeringKey& k) { return k.seat == seat && k.direction == direction; });
    return it->code;  // the table holds every seat's every direction
}

}  // namespace vandrel::online
