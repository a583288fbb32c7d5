#pragma once

#include "shell/app/startup_watch.h"
#include "shell/config/options.h"
#include "shell/demo/recording_series.h"

namespace vandrel {

// Plays online as the options ask (--host, --join), the watch done once the window shows, and
// returns the game's exit status. One source for a build with online play (online_start.cpp)
// and one for a build without it (online_start_none.cpp), which throws StartupError saying so.
int PlayOnline(const Options& options, RecordingSeries* recordings, StartupWatch& watch);

}  // namespace vandrel
