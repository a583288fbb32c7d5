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

}  // namespace vandrel
