#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace vandrel {

// How long the start-up may take to show the window before the game gives up on the display.
inline constexpr std::chrono::seconds DisplayPatience{15};

// Holds SIGTERM and SIGINT back from this thread and from every thread it starts from now on.
// Called first in main: a signal must not go to a thread that SDL's handler would take it on
// while the start-up cannot look at it.
void HoldTerminationSignals();

// Watches the start-up from a thread of its own. A display server that takes the connection and
// never answers holds SDL inside its connecting for good, where no signal handler is looked at:
// SIGTERM or SIGINT then ends the game as the signal would, and DisplayPatience going by ends it
// with a line naming the display. Both first call giveUp, from the watch's thread.
class StartupWatch {
  public:
    using GiveUp = std::function<void()>;

    // Signals must be held already (HoldTerminationSignals).
    explicit StartupWatch(GiveUp giveUp);
    // Done, if it was not.
    ~StartupWatch();
    StartupWatch(const StartupWatch&) = delete;
    StartupWatch& operator=(const StartupWatch&) = delete;

    // The window shows: the watch ends, and the held signals reach this thread again, where SDL
    // turns them into a request to quit.
    void Done();

  private:
    void Watch();

    GiveUp giveUp_;
    // Linux's alone (startup_watch_linux.cpp): elsewhere there is nothing to watch.
    [[maybe_unused]] int signals_ = -1;  // signalfd of the held signals
    [[maybe_unused]] int done_ = -1;     // eventfd, written once the start-up is over
    std::thread thread_;
};

}  // namespace vandrel
