#pragma once

#include <SDL.h>

#include "shell/loop/tick_clock.h"

namespace vandrel {

// Waits for the window's events. On an X server it waits on the display connection itself,
// which keeps to a timeout within microseconds, so the loop reaches a tick in one wait; online on
// Windows, on its messages and the socket together; elsewhere, and while a pad is open, in SDL.
// Those two wait in whole milliseconds, and the loop sleeps the last stretch.
class EventWait {
  public:
    explicit EventWait(SDL_Window* window);

    EventWaitTiming Timing() const { return OnDisplay() ? PreciseWaitTiming : SdlWaitTiming; }
    // Waits for an event as the plan says, at most until its deadline. True when events may be
    // waiting: SDL's queue holds them once pumped.
    bool Wait(const WaitPlan& plan) const { return Wait(plan, -1, true); }
    // The same, ended too by the socket turning readable; where the wait is SDL's, the socket is
    // looked at every SocketLook instead. On the display the wait pumps first only when
    // `pumpFirst`: the caller talked to the display since it last pumped, so that events read
    // with a reply may sit in the display's queue where its connection shows none. A wake for
    // the socket alone returns false: the caller need not pump for it.
    bool Wait(const WaitPlan& plan, int socket, bool pumpFirst) const;

  private:
    bool OnDisplay() const;

    int connection_ = -1;  // the X display connection's descriptor, or -1
};

// How often a socket is looked at while SDL's own wait cannot watch it.
inline constexpr std::chrono::milliseconds SocketLook{2};

// SDL's own wait, in whole milliseconds, as EventWait::Wait says: the wait wherever the
// display's connection cannot be waited on.
bool WaitInSdl(const WaitPlan& plan, int socket);

// Whether pads or sensors are open that SDL reads only when it pumps: then no wait but SDL's,
// which looks every millisecond, sees them.
bool SdlReadsDevices();

// One sleep to a moment on the monotonic clock, which a late start of the sleep cannot shift.
void SleepUntil(TickClock::Clock::time_point deadline);

}  // namespace vandrel
