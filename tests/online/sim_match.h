#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "online/peer.h"
#include "online/script_player.h"
#include "online/sim_link.h"

namespace vandrel::online::test {

// How each side's loop reads packets: at every millisecond; or, as the game does, only at
// the wakes its session plans unless it needs them at once, by their arrival stamps.
enum class Reading { EveryMillisecond, AtWakes };

// A whole online match in one process, on the simulated link, with test time: both sides
// play a script and record their confirmed stream.
struct MatchSetup {
    LinkShape link;
    std::uint64_t seed = 1;
    std::array<PeerOptions, 2> options;  // host, joiner
    std::array<OnlineScript, 2> scripts;
    double joinClockRate = 1.0;  // the joiner's clock against the link's
    Reading reading = Reading::EveryMillisecond;
    Millis longest{600000};  // of test time, a bound on the loop
    // Run at each millisecond, before the peers poll, with the link's elapsed time.
    std::function<void(SimLink&, Millis)> meddle;
};

// A countdown after an interruption, on the link's clock: when it began, when play went on,
// and from which shown tick.
struct Countdown {
    Millis began{0};
    Millis ended{0};
    long long tick = 0;
};

struct SideResult {
    std::string demo;
    std::string states;
    Ending ending = Ending::None;
    PeerStats stats;
    RollbackStats rollback;
    TransportCounts counts;
    std::vector<std::string> notices;
    std::vector<std::string> cues;  // played, as "tick:name"
    std::optional<DesyncDump> desync;
    long long confirmed = 0;
    int delay = 0;
    Millis endedAt{0};    // on the link's clock
    long long polls = 0;  // of its session
    std::vector<Countdown> countdowns;
};

std::array<SideResult, 2> RunMatch(MatchSetup setup);

// Random presses of one player for `ticks` ticks, both key sets and Enter among them.
OnlineScript RandomScript(std::uint64_t seed, long long ticks, double pressesPerTick = 0.3);

// Options for a side with a fixed nonce and the real engine's fingerprint.
PeerOptions SideOptions(Role role, std::optional<int> delay = std::nullopt);

}  // namespace vandrel::online::test
