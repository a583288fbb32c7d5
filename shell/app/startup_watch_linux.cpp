/*
 * Polls a signalfd for the held signals and an eventfd for the end of the start-up on one thread,
 * against a steady-clock deadline. HoldTerminationSignals has to run before the constructor, as a
 * signal that is not blocked is delivered the usual way instead of being read here. If either
 * descriptor cannot be made, no thread starts and the start-up goes unwatched.
 */
#include "shell/app/startup_watch.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "shell/video/video_drivers.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace vandrel {

namespace {

sigset_t TerminationSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

// Ends the process as the signal would have, had it not been held.
[[noreturn]] void EndBy(int signal) {
    // The default action must be back before the signal is unblocked and raised, or a handler
    // installed meanwhile would take it. _Exit is reached only if raise returns: SIGTERM, 15, then
    // gives status 143.
    std::signal(signal, SIG_DFL);
    const sigset_t set = TerminationSignals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
    std::_Exit(128 + signal);
}

}  // namespace

void HoldTerminationSignals() {
    const sigset_t set = TerminationSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

StartupWatch::StartupWatch(GiveUp giveUp) : giveUp_(std::move(giveUp)) {
    const sigset_t set = TerminationSignals();
    signals_ = signalfd(-1, &set, SFD_CLOEXEC);
    done_ = eventfd(0, EFD_CLOEXEC);
    if (signals_ != -1 && done_ != -1) {
        thread_ = std::thread(&StartupWatch::Watch, this);
    }
}

StartupWatch::~StartupWatch() {
    Done();
}

void StartupWatch::Done() {
    if (thread_.joinable()) {
        eventfd_write(done_, 1);
        thread_.join();
    }
    // Closed only after the join, as the thread polls both; a second call finds them at -1.
    for (int* fd : {&signals_, &done_}) {
        if (*fd != -1) {
            close(*fd);
            *fd = -1;
        }
    }
    const sigset_t set = TerminationSignals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void StartupWatch::Watch() {
    const auto deadline = std::chrono::steady_clock::now() + DisplayPatience;
    for (;;) {
        // Rounded up: 0.4 ms left polls for 1 ms, where cutting it to 0 would end the watch early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd watched[2] = {{done_, POLLIN, 0}, {signals_, POLLIN, 0}};
        if (poll(watched, 2, static_cast<int>(left.count())) <= 0) {
            continue;  // the deadline, or a signal of another kind
        }
        // Once the start-up is over, a signal is the running game's: it is left to SDL.
        if ((watched[0].revents & POLLIN) != 0) {
            return;
        }
        signalfd_siginfo received{};
        if (read(signals_, &received, sizeof received) == sizeof received) {
            giveUp_();
            EndBy(static_cast<int>(received.ssi_signo));
        }
    }
    giveUp_();
    const std::string named = NamedDisplays();
    std::fprintf(stderr, "vandrel: cannot open the display: %s did not answer within %lld s\n",
                 named.empty() ? "the display" : named.c_str(),
                 static_cast<long long>(DisplayPatience.count()));
    // _Exit runs no destructors or atexit handlers, as the starting thread may still be inside
    // SDL.
    std::_Exit(1);
}

}  // namespace vandrel
