/*
 * Serves random draws in queue order, throwing before an empty deque is touched.
 */
#include "replay/script_platform.h"

namespace vandrel::replay {

float ScriptPlatform::Rnd() {
    if (randoms.empty()) {
        throw EmptyQueue();
    }
    const float r = randoms.front();
    randoms.pop_front();
    return r;
}

}  // namespace vandrel::replay
