#include "online/frame.h"

namespace vandrel::online {

std::optional<Push> PushOfKey(KeyCode code) {
    switch (code) {
        case key::Up:
        case key::W: return Push::Up;
        case key::Down:
        case key::S: return Push::Down;
        case key::Left:
        case key::A: return Push::Left;
        case key::Right:
        case key::D: return Push::Right;
        case key::Return: return Push::Enter;
        default: return std::nullopt;
    }
}

KeyCode KeyOf(Seat seat, Push push) {
    constexpr KeyCode Blue[] = {key::Up, key::Down, key::Left, key::Right, key::Return};
    constexpr KeyCode Red[] = {key::W, key::S, key::A, key::D, key::Return};
    return (seat == Seat::Blue ? Blue : Red)[static_cast<std::size_t>(push)];
}

}  // namespace vandrel::online
