// The event wait on Windows: the window's messages and, online, the game's socket in one wait of
// Windows' own, in whole milliseconds; the loop sleeps the last stretch.
#include <winsock2.h>
// After winsock2.h, which must come before it.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <thread>

#include "shell/loop/event_wait.h"

namespace vandrel {

namespace {

// The socket's readiness as an event object, for as long as one wait lasts.
class SocketEvent {
  public:
    explicit SocketEvent(int socket)
        : socket_(static_cast<SOCKET>(socket)), event_(WSACreateEvent()) {
        armed_ =
            event_ != WSA_INVALID_EVENT && WSAEventSelect(socket_, event_, FD_READ | FD_CLOSE) == 0;
    }
    ~SocketEvent() {
        if (armed_) {
            WSAEventSelect(socket_, nullptr, 0);  // ENet's socket stays non-blocking
        }
        if (event_ != WSA_INVALID_EVENT) {
            WSACloseEvent(event_);
        }
    }
    SocketEvent(const SocketEvent&) = delete;
    SocketEvent& operator=(const SocketEvent&) = delete;

    bool Armed() const { return armed_; }
    HANDLE Handle() const { return event_; }

  private:
    SOCKET socket_;
    WSAEVENT event_;
    bool armed_ = false;
};

}  // namespace

EventWait::EventWait(SDL_Window*) {}

bool EventWait::OnDisplay() const {
    return connection_ >= 0;  // never: Windows has no display connection to wait on
}

bool EventWait::Wait(const WaitPlan& plan, int socket, bool) const {
    if (socket < 0 || SdlReadsDevices()) {
        return WaitInSdl(plan, socket);
    }
    const SocketEvent readable(socket);
    if (!readable.Armed()) {
        return WaitInSdl(plan, socket);
    }
    // Pumping empties the thread's message queue, so that a message arriving from here on ends
    // the wait; one already in SDL's queue needs no wait at all. Windows leaves a message seen
    // but not taken in its queue, so this pump is needed whatever the caller did since.
    SDL_PumpEvents();
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE) {
        return true;
    }
    using namespace std::chrono;
    const auto left =
        std::max(plan.deadline - TickClock::Clock::now(), TickClock::Clock::duration{});
    const auto ms = std::min<milliseconds::rep>(duration_cast<milliseconds>(left).count(), INT_MAX);
    const HANDLE handles[] = {readable.Handle()};
    const DWORD woken = MsgWaitForMultipleObjectsEx(1, handles, static_cast<DWORD>(ms), QS_ALLINPUT,
                                                    MWMO_INPUTAVAILABLE);
    // The socket alone, or the deadline, leaves no messages to pump.
    return woken != WAIT_OBJECT_0 && woken != WAIT_TIMEOUT;
}

// SDL asks Windows for a timer resolution of a millisecond, which this sleep then keeps to.
void SleepUntil(TickClock::Clock::time_point deadline) {
    std::this_thread::sleep_until(deadline);
}

}  // namespace vandrel
