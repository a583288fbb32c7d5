/*
 * Plays an online match between two peers in one thread, over a simulated link and simulated
 * clocks, and returns what each side recorded. RunMatch moves the link's time on a millisecond at
 * a time: packets are handed over, the test may meddle, then each side's script presses and its
 * peer is polled if it is due. A Side ties a peer to the stream, demo and cue log it writes to,
 * and ResultOf gathers these once the loop is over. Scripts, nonces and the link all come from
 * fixed values or seeds, so a run can be repeated.
 */
#include "tests/online/sim_match.h"

#include <random>

#include "engine/fingerprint.h"
#include "online/confirmed_stream.h"
#include "online/notice_text.h"
#include "replay/demo.h"
#include "replay/demo_recorder.h"
#include "replay/line_reader.h"

namespace vandrel::online::test {

namespace {

class StringOutput final : public replay::Output {
  public:
    void Write(std::string_view lines) override { text.append(lines); }
    std::string text;
};

class CueLog final : public CueSink {
  public:
    void Play(Cue cue, long long tick) override {
        played.push_back(std::to_string(tick) + ":" + std::string(CueName(cue)));
    }
    std::vector<std::string> played;
};

// The members point at one another, so a Side must stay where it was built; RunMatch keeps each
// behind a unique_ptr.
struct Side {
    explicit Side(Transport& transport, const PeerOptions& options, OnlineScript script)
        : peer(transport, options, &stream, &cues), player(std::move(script)) {}

    // The order of these members matters, as they are built from the top down: the recorder needs
    // `demoText`, the stream needs `states` and the recorder, and the peer needs the stream and
    // the cues. They are destroyed in reverse, the peer before what it writes to.
    StringOutput demoText;
    StringOutput states;
    replay::DemoRecorder recorder{demoText};
    ConfirmedStream stream{&states, &recorder};
    CueLog cues;
    Peer peer;
    ScriptPlayer player;
    bool finished = false;
    Millis endedAt{0};
    long long polls = 0;
    std::vector<Countdown> countdowns;

    // Notes a countdown's beginning and its end, seen after a poll at `t`.
    void Watch(Millis t) {
        const bool counting = peer.ResumesAt().has_value();
        // An `ended` of -1 marks a countdown still running, and only the last can be. One that
        // begins and ends between two polls is not noted.
        const bool noted = !countdowns.empty() && countdowns.back().ended == Millis(-1);
        if (counting && !noted) {
            countdowns.push_back(Countdown{t, Millis(-1), 0});
        } else if (!counting && noted) {
            countdowns.back().ended = t;
            countdowns.back().tick = peer.ShownTick();
        }
    }
};

// What a side played and said, its stream finished.
SideResult ResultOf(Side& side) {
    // A side that ended had its stream finished in RunMatch; this is for one still playing when
    // the time ran out. It must come before the demo and the states are copied.
    if (!side.finished) {
        side.stream.Finish();
    }
    SideResult r;
    r.demo = side.demoText.text;
    r.states = side.states.text;
    r.ending = side.peer.GetEnding();
    r.stats = side.peer.Stats();
    // Match may be null; the rollback figures then keep their defaults.
    if (const Rollback* match = side.peer.Match()) {
        r.rollback = match->Stats();
        r.confirmed = match->Confirmed();
    }
    r.counts = side.peer.Counts();
    // Taking a notice removes it from the peer, so a second call for the same side would find
    // none.
    while (auto notice = side.peer.TakeNotice()) {
        r.notices.push_back(NoticeText(*notice));
    }
    r.cues = side.cues.played;
    r.desync = side.peer.Desync();
    r.delay = side.peer.Delay();
    r.endedAt = side.endedAt;
    r.polls = side.polls;
    r.countdowns = side.countdowns;
    return r;
}

}  // namespace

PeerOptions SideOptions(Role role, std::optional<int> delay) {
    PeerOptions options;
    options.role = role;
    options.delay = delay;
    options.fingerprint = EngineFingerprint();
    options.nonce = role == Role::Host ? 0x1234567890abcdefULL : 0xfedcba0987654321ULL;
    return options;
}

OnlineScript RandomScript(std::uint64_t seed, long long ticks, double pressesPerTick) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> chance(0, 1);
    std::uniform_int_distribution<int> push(0, PushKinds - 1);
    OnlineScript script;
    script.ticks = ticks;
    for (long long tick = 0; tick < ticks; ++tick) {
        // `pressesPerTick` is the chance of each further press, not an average: 0.5 gives one
        // press a tick on average. It must be below 1, or the loop never ends.
        while (chance(random) < pressesPerTick) {
            script.presses.push_back(ScriptedPress{tick, static_cast<Push>(push(random))});
        }
    }
    return script;
}

std::array<SideResult, 2> RunMatch(MatchSetup setup) {
    const Time start{};
    SimLink link(setup.link, setup.seed, start);
    std::array<std::unique_ptr<Side>, 2> sides{
        std::make_unique<Side>(link.Host(), setup.options[0], std::move(setup.scripts[0])),
        std::make_unique<Side>(link.Join(), setup.options[1], std::move(setup.scripts[1]))};
    // Turns link time into a side's own clock. The host's runs true; with a join rate of 1.001,
    // 10000 ms on the link are 10010 ms for the joiner.
    const auto clockOf = [&](int end, Time linkTime) {
        const double rate = end == 1 ? setup.joinClockRate : 1.0;
        return start + std::chrono::duration_cast<Clock::duration>(
                           std::chrono::duration<double, std::milli>(linkTime - start) * rate);
    };
    if (setup.reading == Reading::AtWakes) {
        link.StampArrivals(clockOf);
    }
    // Kept in each side's own clock, like the `now` it is compared with. Beginning at the start
    // makes both sides poll in the first millisecond.
    std::array<Time, 2> wake{start, start};
    for (Millis t{0}; t < setup.longest; ++t) {
        const auto handed = link.Advance(start + t);
        if (setup.meddle) {
            setup.meddle(link, t);
        }
        bool allDone = true;
        for (std::size_t i = 0; i < 2; ++i) {
            Side& side = *sides[i];
            if (side.finished) {
                continue;
            }
            const Time now = clockOf(static_cast<int>(i), start + t);
            side.player.Play(side.peer, now);
            // A side is polled when the setup reads every millisecond, when the time its last Poll
            // asked for has come, or when a packet was handed over and the peer wants them at
            // once. Its script has played by then either way, so presses keep their time.
            const bool woken = setup.reading == Reading::EveryMillisecond || now >= wake[i] ||
                               (handed[i] > 0 && side.peer.WantsPacketsAsTheyCome());
            if (!woken) {
                allDone = false;
                continue;
            }
            wake[i] = side.peer.Poll(now);
            ++side.polls;
            side.Watch(t);
            if (side.peer.GetPhase() == Phase::Ended) {
                // An ended side is polled no more, while the other plays on until it ends too or
                // `longest` is reached. `endedAt` is link time, so the two sides' endings can be
                // compared.
                side.finished = true;
                side.endedAt = t;
                side.stream.Finish();
            }
            allDone = allDone && side.finished;
        }
        if (allDone) {
            break;
        }
    }
    std::array<SideResult, 2> results;
    for (std::size_t i = 0; i < 2; ++i) {
        results[i] = ResultOf(*sides[i]);
    }
    return results;
}

}  // namespace vandrel::online::test
