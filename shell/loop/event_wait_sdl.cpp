// The event wait where there is no display connection to wait on (the web): SDL waits, in
// whole milliseconds, and the loop sleeps the last stretch.
#include <chrono>
#include <thread>

#include "shell/loop/event_wait.h"

namespace vandrel {

EventWait::EventWait(SDL_Window*) {}

bool EventWait::OnDisplay() const {
    return connection_ >= 0;  // never: there is no display connection here
}

bool EventWait::Wait(const WaitPlan& plan, int socket, bool) const {
    return WaitInSdl(plan, socket);
}

// SDL asks Windows for a timer resolution of a millisecond, which this sleep then keeps to.
void SleepUntil(TickClock::Clock::time_point deadline) {
    std::this_thread::sleep_until(deadline);
}

}  // namespace vandrel
