/*
 * Ignores both signals for the whole process, whichever thread writes.
 */
#include "shell/app/write_signals.h"

#include <csignal>

namespace vandrel {

void IgnoreWriteSignals() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace vandrel
