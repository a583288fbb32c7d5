// The event wait where there is no display connection to wait on (Windows, the web): SDL waits,
// in whole milliseconds, and the loop sleeps the last stretch.
#include <algorithm>
#include <chrono>
#include <climits>
#include <thread>

#include "shell/loop/event_wait.h"

namespace vandrel {

EventWait::EventWait(SDL_Window*) {}

bool EventWait::OnDisplay() const {
    return connection_ >= 0;  // never: there is no display connection here
}

bool EventWait::Wait(const WaitPlan& plan, int socket) const {
    using namespace std::chrono;
    const auto timeout =
        socket >= 0 ? std::min<TickClock::Clock::duration>(plan.timeout, SocketLook) : plan.timeout;
    const auto ms =
        std::min<milliseconds::rep>(duration_cast<milliseconds>(timeout).count(), INT_MAX);
    return SDL_WaitEventTimeout(nullptr, static_cast<int>(ms)) != 0;
}

// SDL asks Windows for a timer resolution of a millisecond, which this sleep then keeps to.
void SleepUntil(TickClock::Clock::time_point deadline) {
    std::this_thread::sleep_until(deadline);
}

}  // namespace vandrel
