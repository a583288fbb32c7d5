#include "online/arrival_stamp.h"

namespace vandrel::online {

// Systems other than Linux keep no arrival stamp that a program can read after the datagram.
bool StartArrivalStamps(int) {
    return false;
}

std::optional<Time> LastArrival(int) {
    return std::nullopt;
}

}  // namespace vandrel::online
