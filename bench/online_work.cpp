// What online play costs the game's thread a tick, the operating system aside: two sides play a
// whole match on the simulated link of about 60 ms round trip with 5 % loss, and the time their
// Poll calls take, rollbacks included, is divided by the ticks they ran. Prints JSON.
#include <array>
#include <chrono>
#include <cstdio>
#include <random>

#include "engine/fingerprint.h"
#include "online/peer.h"
#include "online/sim_link.h"

int main() {
    using namespace vandrel::online;
    using namespace std::chrono_literals;
    constexpr long long Ticks = 3000;
    LinkShape link;
    link.delay = 25ms;
    link.jitter = 10ms;
    link.loss = 0.05;
    link.reorder = 0.05;
    const Time start{};
    SimLink sim(link, 1, start);
    PeerOptions options;
    options.delay = 1;
    options.fingerprint = vandrel::EngineFingerprint();
    options.nonce = 1;
    Peer host(sim.Host(), options);
    options.role = Role::Join;
    options.nonce = 2;
    Peer join(sim.Join(), options);
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> chance(0, 1);
    std::chrono::nanoseconds work{0};
    long long polls = 0;
    std::array<Time, 2> due{start, start};
    std::array<Peer*, 2> peers{&host, &join};
    for (Millis t{0}; t < 200s && host.GetPhase() != Phase::Ended; ++t) {
        const Time now = start + t;
        const auto handed = sim.Advance(now);
        for (std::size_t i = 0; i < peers.size(); ++i) {
            Peer& peer = *peers[i];
            if (peer.GetPhase() == Phase::Playing && chance(random) < 0.004) {
                peer.Press(static_cast<Push>(random() % PushKinds));  // about 4 a second
            }
            if (peer.ShownTick() >= Ticks) {
                peer.Leave(now);
            }
            // As the game's loop does: when a packet comes, and when the session asks to.
            if (handed[i] == 0 && now < due[i]) {
                continue;
            }
            const auto before = Clock::now();
            due[i] = peer.Poll(now);
            work += Clock::now() - before;
            ++polls;
        }
    }
    const long long ticks = host.Stats().ticks + join.Stats().ticks;
    const auto& rollbacks = host.Match()->Stats();
    std::printf(
        "{\"ticks\": %lld, \"polls\": %lld, \"work_ns\": %lld, \"ns_per_tick\": %.1f, "
        "\"rollbacks\": %lld}\n",
        ticks, polls, static_cast<long long>(work.count()),
        static_cast<double>(work.count()) / static_cast<double>(ticks),
        rollbacks.rollbacks + join.Match()->Stats().rollbacks);
    return host.GetEnding() == Ending::Left ? 0 : 1;
}
