#include <algorithm>
#include <chrono>
#include <climits>

#include "shell/loop/event_wait.h"

namespace vandrel {

bool WaitInSdl(const WaitPlan& plan, int socket) {
    using namespace std::chrono;
    const auto timeout =
        socket >= 0 ? std::min<TickClock::Clock::duration>(plan.timeout, SocketLook) : plan.timeout;
    const auto ms =
        std::min<milliseconds::rep>(duration_cast<milliseconds>(timeout).count(), INT_MAX);
    return SDL_WaitEventTimeout(nullptr, static_cast<int>(ms)) != 0;
}

bool SdlReadsDevices() {
    // SDL has nothing to wait on for pads and sensors. Pads that the game reads itself
    // (SDL_AUTO_UPDATE_JOYSTICKS off) need no such look.
    const bool padsBySdl = SDL_GetHintBoolean(SDL_HINT_AUTO_UPDATE_JOYSTICKS, SDL_TRUE) != 0;
    return (padsBySdl && SDL_WasInit(SDL_INIT_JOYSTICK) != 0 && SDL_NumJoysticks() > 0) ||
           (SDL_WasInit(SDL_INIT_SENSOR) != 0 && SDL_NumSensors() > 0);
}

}  // namespace vandrel
