#pragma once

#include <string>

#include "shell/netplay/online_start.h"

namespace vandrel {

// What the program hands the module of online play through its one entry point, and what comes
// back. Both sides are built from these sources by the same build and ship together, so C++
// objects cross; exceptions do not, and a failure comes back as its message.
struct OnlineCall {
    const OnlineStart* start = nullptr;
    int status = 0;       // the game's exit status, as PlayOnline returns it
    std::string failure;  // why online play stopped with an exception; empty if it did not
};

// The name SDL_LoadFunction finds the entry point by.
inline constexpr char OnlineEntryName[] = "VandrelPlayOnline";

}  // namespace vandrel

// The module's entry point: PlayOnline on call->start, its outcome in call. C linkage, so that
// the entry goes by its plain name.
extern "C" void VandrelPlayOnline(vandrel::OnlineCall* call);
