#include "shell/app/exit_flush.h"

#include <cstdlib>
#include <utility>

namespace vandrel {

namespace {

// atexit takes a plain function, so the job it runs has to be found from one: this is the one
// place the game keeps state outside an object it owns.
std::function<void()>& HeldJob() {
    static std::function<void()> job;
    return job;
}

void RunHeldJob() {
    if (std::function<void()> job = std::exchange(HeldJob(), nullptr)) {
        job();
    }
}

}  // namespace

ExitFlush::ExitFlush(std::function<void()> job) {
    // The held job is made before the handler is registered, so that it is destroyed only after
    // the handler has run: exit() undoes both in the reverse order.
    std::function<void()>& held = HeldJob();
    static const bool registered = std::atexit(RunHeldJob) == 0;
    if (registered) {
        held = std::move(job);
    }
}

ExitFlush::~ExitFlush() {
    HeldJob() = nullptr;
}

}  // namespace vandrel
