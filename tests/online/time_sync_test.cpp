// The time sync's numbers: where its pace changes, how its round trip ignores a spike, and
// how the other side's tick is carried forward between packets.
#include "online/time_sync.h"

#include <gtest/gtest.h>

#include <vector>

namespace vandrel::online {
namespace {

using namespace std::chrono_literals;
using Pace = TimeSync::Pace;

TEST(TimeSync, PaceStretchesBeyondTheToleranceUntilLevelAndHoldsBeyondTwoTicks) {
    struct Case {
        const char* what;
        std::vector<double> advantages;
        std::vector<Pace> paces;
    };
    const Case cases[] = {
        {"within the tolerance nothing changes",
         {0, 0.1, -0.1, -5},
         {Pace::Keep, Pace::Keep, Pace::Keep, Pace::Keep}},
        {"just beyond it stretches", {0.1001}, {Pace::Stretch}},
        {"stretching goes on inside the tolerance until level",
         {0.5, 0.05, 0.001, 0, 0.05},
         {Pace::Stretch, Pace::Stretch, Pace::Stretch, Pace::Keep, Pace::Keep}},
        {"two ticks ahead still stretches, more holds", {2, 2.01}, {Pace::Stretch, Pace::Hold}},
        {"a hold leaves the stretching as it was",
         {3, 0.05, 0.5, 3, 0.05, -0.01},
         {Pace::Hold, Pace::Keep, Pace::Stretch, Pace::Hold, Pace::Stretch, Pace::Keep}},
    };
    for (const Case& c : cases) {
        TimeSync sync;
        std::vector<Pace> paces;
        for (const double advantage : c.advantages) {
            paces.push_back(sync.Decide(advantage));
        }
        EXPECT_EQ(paces, c.paces) << c.what;
    }
}

TEST(TimeSync, RoundTripIsTheMedianOfTheLastNineAndTheOffsetIsTheShortestTrips) {
    struct Case {
        const char* what;
        std::vector<std::int64_t> trips;
        std::int64_t median;
        std::int64_t offsetOfShortest;  // each sample's offset is its trip plus 1000
    };
    const Case cases[] = {
        {"one sample", {60}, 60, 1060},
        {"a spike is not the median", {60, 61, 900, 59, 62}, 61, 1059},
        {"of an even count, the upper middle", {10, 40}, 40, 1010},
        {"an equal trip later gives the newer offset", {50, 50}, 50, 1050},
        // The first three fall out of the nine kept; the shortest of all keeps its offset.
        {"only the last nine count",
         {5, 5, 5, 100, 100, 100, 100, 100, 100, 100, 100, 100},
         100,
         1005},
    };
    for (const Case& c : cases) {
        TimeSync sync;
        EXPECT_FALSE(sync.RoundTrip()) << c.what;
        for (const std::int64_t trip : c.trips) {
            sync.RoundTripSample(trip, trip + 1000);
        }
        EXPECT_EQ(sync.RoundTrip(), Millis(c.median)) << c.what;
        EXPECT_EQ(sync.ClockOffset(), c.offsetOfShortest) << c.what;
        EXPECT_EQ(sync.Samples(), std::min<int>(static_cast<int>(c.trips.size()), 9)) << c.what;
    }
}

TEST(TimeSync, TheOtherSidesTickIsCarriedForwardAtTheNominalPaceAndAveraged) {
    const Time t0{};
    TimeSync sync;
    EXPECT_FALSE(sync.Advantage(10, t0));
    sync.RemoteTick(10, t0);
    EXPECT_DOUBLE_EQ(*sync.Advantage(10, t0), 0);
    // A tick's time later the other side is one further on.
    EXPECT_DOUBLE_EQ(*sync.Advantage(12, t0 + TickInterval), 1);
    EXPECT_DOUBLE_EQ(*sync.Advantage(10.5, t0 + TickInterval / 2), 0);
    // Two packets that disagree by half a tick: the mean of both, each carried forward.
    sync.RemoteTick(11.5, t0 + TickInterval);
    EXPECT_DOUBLE_EQ(*sync.Advantage(13, t0 + 2 * TickInterval), 13 - (12 + 12.5) / 2);
}

// After a pause neither side ran: what was heard before it would be carried forward across
// the pause, as if the other side had run on, and is forgotten.
TEST(TimeSync, ARestartForgetsTheTicksHeardBeforeThePause) {
    const Time t0{};
    TimeSync sync;
    sync.RemoteTick(10, t0);
    sync.RemoteTick(10.5, t0 + TickInterval / 2);
    const Time resumed = t0 + std::chrono::seconds(2);
    EXPECT_LT(*sync.Advantage(10, resumed), -40);
    sync.Restart(10, resumed);
    EXPECT_DOUBLE_EQ(*sync.Advantage(10, resumed), 0);
    EXPECT_DOUBLE_EQ(*sync.Advantage(11, resumed + TickInterval), 0);
}

TEST(TimeSync, OnlyTheLastNineTicksCount) {
    const Time t0{};
    TimeSync sync;
    sync.RemoteTick(1000, t0);  // far off, and soon forgotten
    for (int i = 0; i < 9; ++i) {
        sync.RemoteTick(20, t0);
    }
    EXPECT_DOUBLE_EQ(*sync.Advantage(20, t0), 0);
}

}  // namespace
}  // namespace vandrel::online
