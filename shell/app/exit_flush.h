#pragma once

#include <functional>

namespace vandrel {

// Runs a job if the process is ended by exit() from inside a library while it is held: Xlib ends
// the process so when its display connection breaks, and nothing of the game's own unwinds then.
// One is held at a time, on the game's thread.
class ExitFlush {
  public:
    explicit ExitFlush(std::function<void()> job);
    // Lets go: a normal end runs its own closing.
    ~ExitFlush();
    ExitFlush(const ExitFlush&) = delete;
    ExitFlush& operator=(const ExitFlush&) = delete;
};

}  // namespace vandrel
