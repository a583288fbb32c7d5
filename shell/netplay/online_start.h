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
// source for a build with online play (online_start.cpp), one for a build without it
// (online_start_none.cpp), which throws StartupError saying so, and the page's
// (online_start_page.cpp), which plays by a code on the browser's WebRTC and never returns.
int PlayOnline(const OnlineStart& start);

// Whether the game is to play online: the command line's --host or --join, or on a page its
// "Play online".
bool OnlineAsked(const OnlineOptions& online);

}  // namespace vandrel
