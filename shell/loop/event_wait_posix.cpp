#include "shell/loop/event_wait.h"

#include <SDL_syswm.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <thread>

#if __has_include(<unistd.h>)
#include <unistd.h>
#endif
#if defined(SDL_VIDEO_DRIVER_X11) && __has_include(<poll.h>)
#include <poll.h>
#define VANDREL_WAIT_ON_DISPLAY 1
#endif
#if defined(_POSIX_TIMERS) && _POSIX_TIMERS > 0 && defined(TIMER_ABSTIME)
#define VANDREL_ABSOLUTE_SLEEP 1
#endif

namespace vandrel {

namespace {

[[maybe_unused]] timespec ToTimespec(TickClock::Clock::duration d) {
    using namespace std::chrono;
    const auto s = duration_cast<seconds>(d);
    return timespec{static_cast<std::time_t>(s.count()),
                    static_cast<long>(duration_cast<nanoseconds>(d - s).count())};
}

}  // namespace

EventWait::EventWait([[maybe_unused]] SDL_Window* window) {
#ifdef VANDREL_WAIT_ON_DISPLAY
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
        connection_ = ConnectionNumber(info.info.x11.display);
    }
#endif
}

bool EventWait::OnDisplay() const {
    return connection_ >= 0 && !SdlReadsDevices();
}

bool EventWait::Wait(const WaitPlan& plan, [[maybe_unused]] int socket,
                     [[maybe_unused]] bool pumpFirst) const {
#ifdef VANDREL_WAIT_ON_DISPLAY
    if (OnDisplay()) {
        // Pumping reads everything the connection holds, so when SDL's queue is still empty the
        // connection turns readable with the next event. An event another thread pushes into
        // SDL's queue does not wake this wait; it is handled at the next deadline at the latest.
        if (pumpFirst) {
            SDL_PumpEvents();
        }
        if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE) {
            return true;
        }
        // Timed from here, so the pumping does not push the wait's end past the deadline.
        const auto left =
            std::max(plan.deadline - TickClock::Clock::now(), TickClock::Clock::duration{});
        const timespec limit = ToTimespec(left);
        pollfd fds[] = {{connection_, POLLIN, 0}, {socket, POLLIN, 0}};
        const int ready = ppoll(fds, socket >= 0 ? 2 : 1, &limit, nullptr);
        // A signal ends the wait too: SDL turns a request to stop into a quit event.
        return ready < 0 || fds[0].revents != 0;
    }
#endif
    return WaitInSdl(plan, socket);
}

void SleepUntil(TickClock::Clock::time_point deadline) {
#ifdef VANDREL_ABSOLUTE_SLEEP
    // steady_clock is CLOCK_MONOTONIC; an absolute sleep is not lengthened by a late start.
    const timespec at = ToTimespec(deadline.time_since_epoch());
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
#else
    std::this_thread::sleep_until(deadline);
#endif
}

}  // namespace vandrel
