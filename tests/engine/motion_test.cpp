// One block's move: position by the old speed, then braking, then the limit.
#include <string>
#include <tuple>

#include "tests/engine/fixture.h"

namespace vandrel::test {
namespace {

struct MoveCase {
    const char* name;
    float speed;
    float moved;     // how far the block goes in this tick
    float newSpeed;  // after braking and the limit
};

enum class Axis { X, Y };

void PrintTo(Axis axis, std::ostream* out) {
    *out << (axis == Axis::X ? "X" : "Y");
}

class MoveOnAxis : public ::testing::TestWithParam<std::tuple<Axis, MoveCase>> {};

TEST_P(MoveOnAxis, MovesByTheOldSpeedThenBrakesThenLimits) {
    const auto& [axis, c] = GetParam();
    Player player{.X = 100, .Y = 200, .Health = 200};
    (axis == Axis::X ? player.SpeedX : player.SpeedY) = c.speed;
    Player expected = player;
    if (axis == Axis::X) {
        expected.X = 100 + c.moved;
        expected.SpeedX = c.newSpeed;
    } else {
        expected.Y = 200 + c.moved;
        expected.SpeedY = c.newSpeed;
    }
    Match::MovePlayer(player);
    EXPECT_EQ(player, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Engine, MoveOnAxis,
    ::testing::Combine(
        ::testing::Values(Axis::X, Axis::Y),
        ::testing::Values(MoveCase{"AtRest", 0, 0, 0}, MoveCase{"Half", 0.5F, 0.5F, 0},
                          MoveCase{"MinusHalf", -0.5F, -0.5F, 0}, MoveCase{"One", 1, 1, 0.5F},
                          MoveCase{"Five", 5, 5, 4.5F}, MoveCase{"MinusFive", -5, -5, -4.5F},
                          // exactly at the limit: not cut, only braked
                          MoveCase{"Fifteen", 15, 15, 14.5F},
                          MoveCase{"MinusFifteen", -15, -15, -14.5F},
                          MoveCase{"FifteenAndAHalf", 15.5F, 15.5F, 15},
                          MoveCase{"MinusFifteenAndAHalf", -15.5F, -15.5F, -15},
                          // moves further than the limit, braked to 19.5, then cut
                          MoveCase{"Twenty", 20, 20, 15}, MoveCase{"MinusTwenty", -20, -20, -15},
                          MoveCase{"Sixty", 60, 60, 15}, MoveCase{"MinusSixty", -60, -60, -15},
                          // off the half grid: braking overshoots 0 and the second test,
                          // which sees what the first left, brings it back
                          MoveCase{"Quarter", 0.25F, 0.25F, 0.25F},
                          MoveCase{"MinusQuarter", -0.25F, -0.25F, 0.25F})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param) == Axis::X ? "X_" : "Y_") +
               std::get<1>(info.param).name;
    });

TEST(Move, TakesBothAxesIndependently) {
    Player player{.X = 10, .Y = 30, .SpeedX = 20, .SpeedY = -0.5F, .Health = 7};
    Match::MovePlayer(player);
    EXPECT_EQ(player, (Player{.X = 30, .Y = 29.5F, .SpeedX = 15, .SpeedY = 0, .Health = 7}));
}

TEST(Move, BrakingBringsAnySpeedToRestInHalfSteps) {
    Player player{.X = 0, .Y = 0, .SpeedX = 15, .SpeedY = -7.5F, .Health = 200};
    for (int tick = 0; tick < 30; ++tick) {
        Match::MovePlayer(player);
    }
    EXPECT_EQ(player.SpeedX, 0);
    EXPECT_EQ(player.SpeedY, 0);
    EXPECT_EQ(player.X, 232.5F);  // 15 + 14.5 + ... + 0.5
    EXPECT_EQ(player.Y, -60);     // -(7.5 + 7 + ... + 0.5)
}

}  // namespace
}  // namespace vandrel::test
