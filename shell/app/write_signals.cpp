/*
 * Ignores both signals process-wide on Unix and Apple systems; elsewhere it does nothing.
 */
#include "shell/app/write_signals.h"

#include <csignal>

namespace vandrel {

void IgnoreWriteSignals() {
#if defined(__unix__) || defined(__APPLE__)
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

}  // namespace vandrel
