// Whole online matches in one process on the simulated link: a link of about 60 ms round trip
// with 5 % loss and packets overtaking one another, input delays 0 to 2, one clock running
// 0.5 % fast or not. Both sides must confirm the same match, record byte-identical demos that
// replay with every expect holding, and end as the leave says.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "online/protocol.h"
#include "replay/demo.h"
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

}  // namespace
}  // namespace vandrel::online::test
