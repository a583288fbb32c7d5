// Windows and the web: no display server holds the start-up in a connect the way an X or Wayland
// one can, and there are no signals to hold back, so there is nothing to watch.
#include <utility>

#include "shell/app/startup_watch.h"

namespace vandrel {

void HoldTerminationSignals() {}

StartupWatch::StartupWatch(GiveUp giveUp) : giveUp_(std::move(giveUp)) {}

StartupWatch::~StartupWatch() = default;

void StartupWatch::Done() {}

void StartupWatch::Watch() {}

}  // namespace vandrel
