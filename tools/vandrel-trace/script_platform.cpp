/*
 * Serves random draws from a queue, front first.
 */
#include "tools/vandrel-trace/script_platform.h"

namespace vandrel::trace {

float ScriptPlatform::Rnd() {
    if (randoms.empty()) {
        throw EmptyQueue();
    }
    // Copy the value before pop_front removes it.
    const float r = randoms.front();
    randoms.pop_front();
    return r;
}

}  // namespace vandrel::trace
