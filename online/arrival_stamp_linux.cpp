#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <chrono>
#include <ctime>

#include "online/arrival_stamp.h"

namespace vandrel::online {

namespace {

// A stamp further back than this is no datagram just read: the wall clock was set meanwhile.
constexpr Millis LongestAge{1000};

}  // namespace

bool StartArrivalStamps(int socket) {
    // The first ask turns the stamps on and finds none yet.
    timespec stamp{};
    return ioctl(socket, SIOCGSTAMPNS, &stamp) == 0 || errno == ENOENT;
}

std::optional<Time> LastArrival(int socket) {
    timespec stamp{};
    if (ioctl(socket, SIOCGSTAMPNS, &stamp) != 0) {
        return std::nullopt;
    }
    // The stamp is on the wall clock; its age carries it over to the steady one.
    timespec wall{};
    clock_gettime(CLOCK_REALTIME, &wall);
    const Time now = Clock::now();
    const auto age = std::chrono::seconds(wall.tv_sec - stamp.tv_sec) +
                     std::chrono::nanoseconds(wall.tv_nsec - stamp.tv_nsec);
    if (age < Clock::duration::zero() || age > LongestAge) {
        return std::nullopt;
    }
    return now - std::chrono::duration_cast<Clock::duration>(age);
}

}  // namespace vandrel::online
