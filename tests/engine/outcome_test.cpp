// The winner rule, and health at the lower end of its 16 bits.
#include <cstdint>
#include <string>

#include "tests/engine/fixture.h"

namespace vandrel::test {
namespace {

struct WinnerCase {
    const char* name;
    std::int16_t blue, red;
    bool blueWins, redWins;
};

class Winner : public MatchTest, public ::testing::WithParamInterface<WinnerCase> {};

// Calls the rule directly, without a tick, on a fixture where both pictures start hidden, so a
// false flag means the picture was not shown. A health of 0 already counts as gone, while 1 is
// still alive.
TEST_P(Winner, ShowsTheSurvivorOnlyWhenTheOtherIsGone) {
    const WinnerCase& c = GetParam();
    match.Blue.Health = c.blue;
    match.Red.Health = c.red;
    match.CheckWinner();
    EXPECT_EQ(platform.blueWins, c.blueWins);
    EXPECT_EQ(platform.redWins, c.redWins);
}

INSTANTIATE_TEST_SUITE_P(Engine, Winner,
                         ::testing::Values(WinnerCase{"BothAlive", 200, 200, false, false},
                                           WinnerCase{"BothAtOne", 1, 1, false, false},
                                           WinnerCase{"BlueAtZero", 0, 200, false, true},
                                           WinnerCase{"RedAtZero", 1, 0, true, false},
                                           WinnerCase{"BlueBelowZero", -20, 1, false, true},
                                           WinnerCase{"RedAtTheFloor", 20, INT16_MIN, true, false},
                                           WinnerCase{"BlueAtTheFloor", INT16_MIN, 5, false, true},
                                           WinnerCase{"BothAtZero", 0, 0, false, false},
                                           WinnerCase{"BothBelowZero", -5, -40, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Both pictures are forced on and the record is emptied first. The empty record at the end shows
// that the rule made no SetVisible call at all, whether both players live or both are gone.
TEST_F(MatchTest, TheWinnerRuleNeverHides) {
    platform.SetVisible(Picture::BlueWins, true);
    platform.SetVisible(Picture::RedWins, true);
    platform.Take();
    match.CheckWinner();  // both alive
    match.Blue.Health = -20;
    match.Red.Health = -20;
    match.CheckWinner();
    EXPECT_TRUE(platform.blueWins);
    EXPECT_TRUE(platform.redWins);
    EXPECT_EQ(platform.Take(), Lines{});
}

TEST_F(MatchTest, BothDyingInOneTickShowsNoPictureAndEnterStillStartsAGame) {
    // Each block touches a side wall, Blue at 0 and Red at 416, which is 434 less the block's 18.
    // One hit costs 20 and takes both to exactly 0. The winner must be judged after both hits:
    // judged between them, the player not yet charged would get a picture.
    match.Blue = Block(0, 100, 0, 0, 20);
    match.Red = Block(416, 300, 0, 0, 20);
    match.Tick();
    EXPECT_EQ(match.Blue.Health, 0);
    EXPECT_EQ(match.Red.Health, 0);
    EXPECT_FALSE(platform.blueWins);
    EXPECT_FALSE(platform.redWins);
    platform.randoms = {0.5F, 0.5F, 0.25F, 0.25F};
    match.KeyDown(key::Return);
    EXPECT_EQ(platform.randomizeCount, 1);
    EXPECT_EQ(match.Blue, Block(199, 175));
    EXPECT_EQ(match.Red, Block(90.5F, 78.5F));
}

TEST_F(MatchTest, TheWinnersPictureStaysWhenTheWinnerDiesLater) {
    match.Blue = Block(0, 100, 0, 0, 20);
    match.Red = Block(300, 300, 0, 0, 20);
    match.Tick();
    ASSERT_TRUE(platform.redWins);
    // Red, already shown as the winner, is put on the right wall with one hit left. Both players
    // are then gone, a state in which the winner rule changes no picture, so Red's stays up.
    match.Red = Block(416, 300, 0, 0, 20);
    match.Tick();
    EXPECT_EQ(match.Red.Health, 0);
    EXPECT_TRUE(platform.redWins);
    EXPECT_FALSE(platform.blueWins);
}

struct FloorCase {
    const char* name;
    std::int16_t before, after;
};

class HealthFloor : public MatchTest, public ::testing::WithParamInterface<FloorCase> {};

// A hit takes 20 but stops at -32768. From -32748 the result is exactly the floor; from -32760 the
// plain sum would be -32780, outside 16 bits, so the floor is kept instead.
TEST_P(HealthFloor, AWallHitStopsAtTheLowestSixteenBitValue) {
    const FloorCase& c = GetParam();
    match.Blue.Health = c.before;
    match.HitWall(BlueTag);
    EXPECT_EQ(match.Blue.Health, c.after);
}

INSTANTIATE_TEST_SUITE_P(Engine, HealthFloor,
                         ::testing::Values(FloorCase{"Start", 200, 180},
                                           FloorCase{"LastAlive", 20, 0},
                                           FloorCase{"OneAboveTheReach", -32747, -32767},
                                           FloorCase{"ReachesTheFloorExactly", -32748, INT16_MIN},
                                           FloorCase{"WouldPassTheFloor", -32760, INT16_MIN},
                                           FloorCase{"AtTheFloor", INT16_MIN, INT16_MIN}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without the floor the value would wrap round to a large positive health: a dead player
// alive again, and the game undecided.
TEST_F(MatchTest, AtTheFloorThePlayerStaysDeadAndTheGameStaysDecided) {
    // Wrapped to 16 bits, -32760 less 20 would come out as 32756.
    match.Blue = Block(0, 100, 0, 0, -32760);
    match.Tick();
    EXPECT_EQ(match.Blue.Health, INT16_MIN);
    EXPECT_TRUE(platform.redWins);
    // Now a hit on the opposite wall by a player already at the floor, which must leave the health
    // where it is.
    match.Blue = Block(416, 100, 0, 0, INT16_MIN);
    match.Tick();
    EXPECT_EQ(match.Blue.Health, INT16_MIN);
    EXPECT_TRUE(platform.redWins);
    EXPECT_FALSE(platform.blueWins);

    match.KeyDown(key::Right);  // still dead: no steering
    EXPECT_EQ(match.Blue.SpeedX, 0);
    // Four numbers for the one new game, which also hides the picture that stayed up through both
    // ticks.
    platform.randoms = {0.5F, 0.5F, 0.5F, 0.5F};
    match.KeyDown(key::Return);  // still decided: Enter starts a new game
    EXPECT_EQ(match.Blue.Health, 200);
    EXPECT_FALSE(platform.redWins);
}

}  // namespace
}  // namespace vandrel::test
