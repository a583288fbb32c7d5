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
    static const bool registered = std::atexit(RunHeldJob) == 0;
    if (registered) {
        HeldJob() = std::move(job);
    }
}

ExitFlush::~ExitFlush() {
    HeldJob() = nullptr;
}

}  // namespace vandrel
