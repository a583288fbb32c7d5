// Whole online matches in one process on the simulated link: a link of about 60 ms round trip
// with 5 % loss and packets overtaking one another, input delays 0 to 2, one clock running
// 0.5 % fast or not. Both sides must confirm the same match, record byte-identical demos that
// replay with every expect holding, and end as the leave says.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "online/protocol.h"
#include "replay/demo.h"
#include "replay/line_reader.h"
#include "replay/script.h"
#include "replay/session.h"
#include "tests/online/sim_match.h"

namespace vandrel::online::test {
namespace {

using namespace std::chrono_literals;

LinkShape SixtyMsLink() {
    LinkShape link;
    link.delay = 25ms;  // 25 to 35 ms each way: a round trip of about 60 ms
    link.jitter = 10ms;
    link.loss = 0.05;
    link.reorder = 0.05;
    link.reorderBy = 15ms;
    return link;
}

class StringOutput final : public replay::Output {
  public:
    void Write(std::string_view lines) override { text.append(lines); }
    std::string text;
};

// The state lines plain vandrel-trace prints for a demo, without its "interval" line.
std::string Replayed(const std::string& demo) {
    replay::TextSource source(demo);
    replay::LineReader reader(source);
    replay::Session session;
    StringOutput out;
    while (const auto line = reader.Next()) {
        if (const auto command = replay::ParseLine(*line)) {
            session.Run(*command, &out);
        }
    }
    const std::size_t end = out.text.find('\n');
    return out.text.substr(end + 1);
}

MatchSetup MatchOn(int delay, double joinRate, std::uint64_t seed, long long ticks = 1500) {
    MatchSetup setup;
    setup.link = SixtyMsLink();
    setup.seed = seed;
    setup.options = {SideOptions(Role::Host, delay), SideOptions(Role::Join, delay)};
    setup.scripts = {RandomScript(seed * 2, ticks), RandomScript(seed * 2 + 1, ticks + 100)};
    setup.joinClockRate = joinRate;
    return setup;
}

// Both sides played one match to its agreed end.
void ExpectOneMatch(const std::array<SideResult, 2>& sides, long long atLeast) {
    const SideResult& host = sides[0];
    const SideResult& join = sides[1];
    EXPECT_EQ(host.ending, Ending::Left);
    EXPECT_EQ(join.ending, Ending::OpponentLeft);
    EXPECT_FALSE(host.desync || join.desync);
    EXPECT_GE(host.confirmed, atLeast);
    EXPECT_EQ(host.confirmed, join.confirmed);
    EXPECT_GT(host.stats.hashesCompared, host.confirmed / 4);
    EXPECT_GT(join.stats.hashesCompared, join.confirmed / 4);
    ASSERT_FALSE(host.demo.empty());
    EXPECT_EQ(host.demo, join.demo);
    EXPECT_EQ(host.states, join.states);
    EXPECT_NO_THROW(replay::CheckDemo(host.demo));
    EXPECT_EQ(Replayed(host.demo), host.states);
    // Both players' presses are in it, and the draws of more than one game.
    EXPECT_NE(host.demo.find("key 38\n"), std::string::npos);
    EXPECT_NE(host.demo.find("key 87\n"), std::string::npos);
    EXPECT_GE(std::count(host.demo.begin(), host.demo.end(), 'r'), 2);
}

TEST(OnlineMatch, BothSidesConfirmTheSameMatchOnALossyLink) {
    for (const int delay : {0, 1, 2}) {
        for (const double joinRate : {1.0, 1.005}) {
            for (const std::uint64_t seed : {1ULL, 2ULL}) {
                SCOPED_TRACE("delay " + std::to_string(delay) + ", joiner's clock x" +
                             std::to_string(joinRate) + ", seed " + std::to_string(seed));
                const auto sides = RunMatch(MatchOn(delay, joinRate, seed));
                ExpectOneMatch(sides, 1500);
                for (const SideResult& side : sides) {
                    EXPECT_EQ(side.delay, delay);
                    // The window covers this link: no tick waits for frames.
                    EXPECT_LE(side.stats.stalls, 2);
                    EXPECT_GT(side.stats.syncSeconds, 50);
                    EXPECT_GE(side.stats.syncSecondsWithin * 100, side.stats.syncSeconds * 99);
                }
                if (joinRate > 1) {
                    EXPECT_GT(sides[1].stats.stretched, 0);  // the fast side waits for the other
                }
                if (delay == 0) {
                    EXPECT_GT(sides[0].rollback.rollbacks, 0);
                }
            }
        }
    }
}

TEST(OnlineMatch, LockstepIsTheSameCodeWithAWindowOfNothing) {
    auto setup = MatchOn(1, 1.0, 3, 500);
    for (PeerOptions& options : setup.options) {
        options.window = 0;
    }
    const auto sides = RunMatch(setup);
    ExpectOneMatch(sides, 500);
    for (const SideResult& side : sides) {
        EXPECT_EQ(side.rollback.rollbacks, 0);
        EXPECT_GT(side.stats.stalls, 0);  // one tick of delay is too little for 60 ms
    }
}

TEST(OnlineMatch, AutoDelayFollowsTheRoundTrip) {
    EXPECT_EQ(AutoDelay(1ms), 0);
    EXPECT_EQ(AutoDelay(60ms), 1);
    EXPECT_EQ(AutoDelay(150ms), 2);
    EXPECT_EQ(AutoDelay(5000ms), MaxDelay);
    auto setup = MatchOn(0, 1.0, 4, 100);
    setup.options[0].delay.reset();
    setup.options[1].delay.reset();
    const auto automatic = RunMatch(setup);
    EXPECT_EQ(automatic[0].delay, 1);
    EXPECT_EQ(automatic[1].delay, 1);
    ExpectOneMatch(automatic, 100);
}

// A partition shorter than the timeout, either way or one way, long or barely past the
// interruption, once or again during the countdown: once it heals both sides count down
// together, however each learnt of the interruption, and go on from the same tick at the same
// moment, no later than a countdown after the heal and the round trip that agrees it.
TEST(OnlineMatch, AfterAPartitionBothSidesCountDownAndGoOnTogether) {
    using Toward = LinkShape::Partition::Toward;
    const Time cut = Time{} + 7s;
    struct Case {
        const char* what;
        std::vector<LinkShape::Partition> partitions;
        Reading reading = Reading::EveryMillisecond;
    };
    const Case cases[] = {
        {"both ways for 3 s", {{cut, cut + 3s}}},
        {"both ways for 3 s, read at the wakes", {{cut, cut + 3s}}, Reading::AtWakes},
        {"toward the joiner for 2 s", {{cut, cut + 2s, Toward::Join}}},
        {"toward the host for 2 s", {{cut, cut + 2s, Toward::Host}}},
        {"both ways, just past the interruption", {{cut, cut + InterruptedAfter + 100ms}}},
        {"again during the countdown", {{cut, cut + 2s}, {cut + 3s, cut + 4s}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto setup = MatchOn(1, 1.0, 5, 500);
        setup.link.partitions = c.partitions;
        setup.reading = c.reading;
        const auto sides = RunMatch(setup);
        ExpectOneMatch(sides, 500);
        const Millis healed = std::chrono::duration_cast<Millis>(c.partitions.back().to - Time{});
        std::array<Countdown, 2> last;
        bool interrupted = false;
        for (std::size_t i = 0; i < 2; ++i) {
            const SideResult& side = sides[i];
            ASSERT_FALSE(side.countdowns.empty()) << "side " << i;
            last[i] = side.countdowns.back();
            EXPECT_NE(
                std::find(side.notices.begin(), side.notices.end(), "resumed: playing in 2 s"),
                side.notices.end());
            interrupted = interrupted || std::any_of(side.notices.begin(), side.notices.end(),
                                                     [](const std::string& notice) {
                                                         return notice.starts_with("interrupted");
                                                     });
        }
        EXPECT_TRUE(interrupted);
        EXPECT_EQ(last[0].tick, last[1].tick);
        EXPECT_LE(std::chrono::abs(last[0].ended - last[1].ended), 5ms);
        for (const Countdown& countdown : last) {
            EXPECT_GE(countdown.ended - countdown.began, ResumeCountdown - 5ms);
            EXPECT_GE(countdown.ended, healed + ResumeCountdown);
            EXPECT_LE(countdown.ended, healed + ResumeCountdown + 200ms);
        }
    }
}

TEST(OnlineMatch, APartitionLongerThanTheTimeoutEndsBothSidesAtIt) {
    auto setup = MatchOn(1, 1.0, 6, 1000);
    const Time cut = Time{} + 7s;
    setup.link.partitions = {{cut, cut + 15s}};
    const auto sides = RunMatch(setup);
    for (const SideResult& side : sides) {
        EXPECT_EQ(side.ending, Ending::ConnectionLost);
        // The timeout runs from the last packet heard, a little before the cut.
        EXPECT_GE(side.endedAt, 7s - 100ms + DefaultTimeout);
        EXPECT_LT(side.endedAt, 7s + DefaultTimeout + 1s);
        EXPECT_NE(side.notices.back().find("connection lost"), std::string::npos);
        EXPECT_NO_THROW(replay::CheckDemo(side.demo));
    }
}

// A side that leaves after a short script, while the other plays on with the shortest timeout:
// the other sees the leave, from the same start, and is not held on a match that has not begun
// for the one that leaves.
TEST(OnlineMatch, AnEarlyLeaveIsSeenAsALeaveByASideWithAShortTimeout) {
    for (const std::size_t leaver : {0U, 1U}) {
        SCOPED_TRACE(leaver == 0 ? "the host leaves" : "the joiner leaves");
        const std::size_t stayer = 1 - leaver;
        auto setup = MatchOn(1, 1.0, 8, 60);
        setup.scripts[stayer] = RandomScript(17, 2000);
        setup.options[stayer].timeout = 1s;
        const auto sides = RunMatch(setup);
        EXPECT_EQ(sides[leaver].ending, Ending::Left);
        EXPECT_EQ(sides[stayer].ending, Ending::OpponentLeft);
        EXPECT_EQ(sides[leaver].confirmed, sides[stayer].confirmed);
        EXPECT_EQ(sides[leaver].demo, sides[stayer].demo);
        ASSERT_FALSE(sides[stayer].notices.empty());
        EXPECT_EQ(sides[stayer].notices.back(), leaver == 0 ? "Blue left" : "Red left");
    }
}

TEST(OnlineMatch, ADifferentBuildIsRefusedOnBothSides) {
    for (const bool otherVersion : {false, true}) {
        auto setup = MatchOn(1, 1.0, 7, 100);
        if (otherVersion) {
            setup.options[1].version = ProtocolVersion + 1;
        } else {
            setup.options[0].fingerprint ^= 1;
        }
        const auto sides = RunMatch(setup);
        for (const SideResult& side : sides) {
            EXPECT_EQ(side.ending, Ending::DifferentBuild);
            ASSERT_FALSE(side.notices.empty());
            EXPECT_NE(side.notices.back().find("different version"), std::string::npos)
                << side.notices.back();
            EXPECT_TRUE(side.demo.empty());
        }
    }
}

// A faulty build that sends another of Red's presses than it plays: each side then confirms
// another match, and both must find it by the hashes, stop, and keep both states of the tick
// for the dump.
TEST(OnlineMatch, ADesyncIsFoundByBothSidesWithBothStates) {
    constexpr long long Tampered = 200;
    auto tampered = MatchOn(1, 1.0, 8, 1000);
    tampered.options[1].alterSent = [](InputPacket& packet) {
        for (std::size_t i = 0; i < packet.frameCount; ++i) {
            if (packet.firstFrame + i == Tampered) {
                Frame five;
                for (int k = 0; k < 5; ++k) {
                    five.Add(Push::Left);
                }
                packet.frames[i] = five;
            }
        }
    };
    const std::array<SideResult, 2> results = RunMatch(tampered);
    for (const SideResult& side : results) {
        EXPECT_EQ(side.ending, Ending::Desync);
        ASSERT_TRUE(side.desync);
        EXPECT_GE(side.desync->tick, Tampered);
        EXPECT_LT(side.desync->tick, Tampered + 10);
        ASSERT_TRUE(side.desync->ours && side.desync->theirs);
        EXPECT_NE(*side.desync->ours, *side.desync->theirs);
        EXPECT_NO_THROW(replay::CheckDemo(side.demo));
        EXPECT_LT(side.confirmed, Tampered + 20);
    }
    EXPECT_EQ(results[0].desync->tick, results[1].desync->tick);
    EXPECT_EQ(*results[0].desync->ours, *results[1].desync->theirs);
}

// Bytes from nowhere at the host during a match: each is dropped and counted, and the match
// goes on as if they had never come. Without the session's keys, a packet of the game's own
// making opens to nothing.
TEST(OnlineMatch, BadPacketsAreDroppedCountedAndNeverApplied) {
    auto setup = MatchOn(1, 1.0, 9, 500);
    std::vector<Bytes> seen;
    setup.meddle = [&seen](SimLink& link, Millis t) {
        if (t == 0ms) {
            link.TamperFromJoin([&seen](Channel channel, Bytes& bytes) {
                if (channel == Channel::Unreliable && seen.size() < 400) {
                    seen.push_back(bytes);
                }
            });
        }
        if (t < 8s || t % 100ms != 0ms || t > 12s) {
            return;
        }
        const auto n = static_cast<std::size_t>(t.count() / 100);
        // A packet of the joiner's sent again, as an attacker that recorded it would.
        const Bytes& old = seen[n % seen.size()];
        link.Inject(true, Channel::Unreliable, old.View());
        // Noise, and a packet too big to be one of the game's.
        std::vector<std::uint8_t> noise(n % 60, static_cast<std::uint8_t>(n * 37));
        link.Inject(true, Channel::Unreliable, noise);
        link.Inject(true, Channel::Reliable, std::vector<std::uint8_t>(MaxPacketBytes + 1, 1));
        // A well-formed input packet whose frames lie far beyond the window.
        InputPacket far;
        far.sequence = 0xFFFFFFF0U + static_cast<std::uint32_t>(n % 8);
        far.firstFrame = 100000;
        far.frameCount = 1;
        Bytes bytes;
        Encode(far, bytes);
        link.Inject(true, Channel::Unreliable, bytes.View());
        // A handshake in the middle of a match, and inputs on the reliable channel.
        Encode(Greeting{false, ProtocolVersion, 1, 2}, bytes);
        link.Inject(true, Channel::Reliable, bytes.View());
        Encode(InputPacket{}, bytes);
        link.Inject(true, Channel::Reliable, bytes.View());
    };
    const auto clean = RunMatch(MatchOn(1, 1.0, 9, 500));
    const auto sides = RunMatch(setup);
    ExpectOneMatch(sides, 500);
    EXPECT_EQ(sides[0].demo, clean[0].demo);
    const auto& dropped = sides[0].stats.dropped;
    for (const Drop drop : {Drop::Oversized, Drop::Replayed, Drop::Unauthentic}) {
        EXPECT_GT(dropped[static_cast<std::size_t>(drop)], 0) << "drop " << int(drop);
    }
    EXPECT_EQ(clean[0].stats.dropped[static_cast<std::size_t>(Drop::Malformed)], 0);
}

// An opponent whose packets keep coming but whose frames stop holds the match as long as
// silence would: "interrupted" past the same half second, and a lost connection at the timeout.
TEST(OnlineMatch, AnOpponentThatSendsNoMoreFramesHoldsTheMatchNoLongerThanSilence) {
    auto setup = MatchOn(1, 1.0, 10, 1000);
    constexpr std::uint32_t Withheld = 200;
    setup.options[1].alterSent = [](InputPacket& packet) {
        if (packet.firstFrame + packet.frameCount > Withheld) {
            packet.frameCount = static_cast<std::uint8_t>(
                packet.firstFrame >= Withheld ? 0 : Withheld - packet.firstFrame);
        }
    };
    const auto sides = RunMatch(setup);
    const SideResult& host = sides[0];
    EXPECT_EQ(host.ending, Ending::ConnectionLost);
    ASSERT_GE(host.notices.size(), 3U);
    EXPECT_EQ(host.notices[1], "interrupted: waiting on Red");
    EXPECT_EQ(host.notices.back(), "connection lost: waiting on Red for 10 s");
    // Held from about tick Withheld, at 25 ticks a second, for the timeout.
    EXPECT_LT(host.endedAt, Millis(Withheld * 40) + StartCountdown + DefaultTimeout + 5s);
}

// An opponent that claims to be further behind than its own frames prove is taken to be where
// they prove: the honest side holds a few ticks, not for ever.
TEST(OnlineMatch, AClaimToBeBehindIsRaisedToWhatTheFramesProve) {
    auto setup = MatchOn(1, 1.0, 12, 500);
    setup.options[1].understate = 10;
    const auto sides = RunMatch(setup);
    ExpectOneMatch(sides, 500);
    EXPECT_LT(sides[0].stats.syncHolds, 20);
}

// Sequence numbers of the opponent's own, sealed as they should be, that jump past what a side
// sends within the timeout, or come again: each is dropped and the match goes on unchanged.
TEST(OnlineMatch, SequenceNumbersOutsideTheWindowAreDropped) {
    auto setup = MatchOn(1, 1.0, 11, 500);
    setup.options[1].alterSent = [](InputPacket& packet) {
        if (packet.sequence % 50 == 0) {
            packet.sequence += 1000000;
        }
    };
    const auto sides = RunMatch(setup);
    ExpectOneMatch(sides, 500);
    EXPECT_GT(sides[0].stats.dropped[static_cast<std::size_t>(Drop::OutOfWindow)], 5);
}

// The game reads packets that change nothing shown only at the wakes its session plans,
// timing them by their arrival stamps: the same matches, as well kept in step, at about two
// wakes a tick where the frames come in time for their ticks.
TEST(OnlineMatch, ReadingOnlyAtItsOwnWakesKeepsTheMatchInStep) {
    for (const int delay : {0, 1, 2}) {
        for (const double joinRate : {1.0, 1.005}) {
            SCOPED_TRACE("delay " + std::to_string(delay) + ", joiner's clock x" +
                         std::to_string(joinRate));
            auto setup = MatchOn(delay, joinRate, 7);
            setup.reading = Reading::AtWakes;
            const auto sides = RunMatch(setup);
            ExpectOneMatch(sides, 1500);
            for (const SideResult& side : sides) {
                EXPECT_LE(side.stats.stalls, 2);
                EXPECT_GE(side.stats.syncSecondsWithin * 100, side.stats.syncSeconds * 99);
                const auto& presses = side.rollback;
                const long long onTime = presses.pressesOnTime[0] + presses.pressesOnTime[1];
                const long long late = presses.pressesLate[0] + presses.pressesLate[1];
                if (delay > 0) {
                    EXPECT_GE(onTime * 100, (onTime + late) * 93);
                    EXPECT_LT(side.polls, side.confirmed * 3);
                } else {
                    // Every frame comes after its tick was shown, and may take it back.
                    EXPECT_GT(side.polls, side.confirmed * 3);
                }
            }
        }
    }
}

}  // namespace
}  // namespace vandrel::online::test
