#pragma once

#include <functional>

#include "shell/demo/recording_series.h"
#include "shell/input/gamepad_options.h"
#include "shell/input/key_bindings.h"
#include "shell/netplay/online_options.h"
#include "shell/video/window_options.h"

namespace vandrel {

// What the online game takes from the program: the options it plays by, where each match is
// recorded, and what to call once its window shows.
struct OnlineStart {
    const WindowOptions& window;
    const GamepadOptions& gamepad;
    const KeyBindings& keys;
    const OnlineOptions& online;
    RecordingSeries* recordings = nullptr;
    std::function<void()> shown;
};

// Plays online as the options ask (--host, --join) and returns the game's exit status. One
// source for a build with online play (online_start.cpp) and one for a build without it
// (online_start_none.cpp), which throws StartupError saying so.
int PlayOnline(const OnlineStart& start);

}  // namespace vandrel
