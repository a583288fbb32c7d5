#pragma once

// Timing hooks for the benchmark copy of the game, built with VANDREL_PROBE. In every other
// build each hook is an empty inline function, so the shipped game keeps no log and does no
// extra work.

#include <cstdint>

struct SDL_Renderer;

#ifdef VANDREL_PROBE

#include <SDL.h>

#include <cstdlib>
#include <ctime>
#include <string_view>

#include "shell/probe/probe_log.h"
#include "shell/probe/virtual_pad_desc.h"

namespace vandrel::probe {

inline constexpr bool On = true;

// The renderer SDL chose, by name.
inline void Renderer(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) == 0) {
        Log::Get().Text('R', info.name);
    }
}
// The audio driver SDL opened, or none.
inline void Audio() {
    const char* audio = SDL_GetCurrentAudioDriver();
    Log::Get().Text('A', audio != nullptr ? audio : "none");
}
inline void Shown() {
    Log::Get().shown = true;
    Log::Get().Write('S');
}
// With the processor time the process has used so far, in nanoseconds, where the C library
// keeps it (std::clock): what a tick's work cost, apart from the time it waited for a processor.
inline void TickStart() {
    Log::Get().Write('T', static_cast<long long>(std::clock()) * (1000000000 / CLOCKS_PER_SEC));
}
inline void DrawStart() {
    Log::Get().Write('D');
}
// The first present after the window is shown ends start-up; it is written out at once so the
// runner need not wait for the game to end.
inline void Presented() {
    Log& log = Log::Get();
    log.Write('P', log.shown ? 1 : 0, SDL_GetTicks());
    if (log.shown && !log.startupFlushed) {
        log.startupFlushed = true;
        log.Flush();
    }
}
// Every key press or repeat the loop takes, with SDL's timestamp and SDL's clock at handling,
// so queueing time inside SDL counts in the latency.
inline void KeyDown(std::uint32_t timestamp) {
    Log::Get().Write('K', timestamp, SDL_GetTicks());
}
// A tick after which a player's pad was asked to rumble: 1 or 0 for Blue and for Red.
inline void Jolts(bool blue, bool red) {
    Log::Get().Write('J', blue ? 1 : 0, red ? 1 : 0);
}
// With VANDREL_PROBE_PADS=N, N virtual game controllers are plugged in once the game listens to
// pads, and the first holds its D-pad right for the rest of the run: the load of pads in play.
// With VANDREL_PROBE_PAD_HELD=0 as well, none is touched: what pads cost that only sit there.
inline void Pads() {
    const char* wanted = std::getenv("VANDREL_PROBE_PADS");
    const int count = wanted != nullptr ? std::atoi(wanted) : 0;
    const char* held = std::getenv("VANDREL_PROBE_PAD_HELD");
    const bool holding = held == nullptr || std::string_view(held) != "0";
    if (count > 0) {
        // Nobody gives the benchmark's window the focus, and SDL drops pad input without it.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    }
    for (int i = 0; i < count; ++i) {
        const SDL_VirtualJoystickDesc desc = VirtualPadDesc("Probe pad");
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        SDL_Joystick* pad = index >= 0 ? SDL_JoystickOpen(index) : nullptr;  // kept to the end
        if (pad != nullptr && i == 0 && holding) {
            SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDL_PRESSED);
        }
    }
}
}  // namespace vandrel::probe

#else

namespace vandrel::probe {

inline constexpr bool On = false;

inline void Renderer(SDL_Renderer* /*renderer*/) {}
inline void Audio() {}
inline void Shown() {}
inline void TickStart() {}
inline void DrawStart() {}
inline void Presented() {}
inline void KeyDown(std::uint32_t /*timestamp*/) {}
inline void Jolts(bool /*blue*/, bool /*red*/) {}
inline void Pads() {}

}  // namespace vandrel::probe

#endif
