// Wall rebound and damage: at the design size the walls lie at X = 416 and 0, Y = 368 and 20.
#include <cmath>
#include <limits>
#include <string>
#include <tuple>

#include "tests/engine/fixture.h"

namespace vandrel::test {
namespace {

// Drives the wall rules at three depths and checks place, speed, health and cues after each. The
// table of cases is run for both players through a single CheckWalls, so its figures show the
// rebound alone. The tests built on Tick add the later steps: after a rebound the block moves by
// its new speed, then the speed is braked by 0.5 toward zero, and the next tick starts from there.
// HitWall is called directly at the end, to show which tag charges which player.
struct WallCase {
    const char* name;
    Player before;
    Player after;  // health left out: a hit costs 20 and plays the wall cue
    bool hit;
};

// Health is fixed at 200 so that a case states only place and speed; the test then sets the
// expected health itself, to 180 or 200.
Player At(float x, float y, float speedX = 0, float speedY = 0) {
    return Player{.X = x, .Y = y, .SpeedX = speedX, .SpeedY = speedY, .Health = 200};
}

enum class Side { Blue, Red };

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of Side.
void PrintTo(Side side, std::ostream* out) {
    *out << (side == Side::Blue ? "Blue" : "Red");
}

// MatchTest already brings the GoogleTest base class, so only the parameter interface is added
// here. Each pairing of side and case gets a fresh match.
class WallRule : public MatchTest,
                 public ::testing::WithParamInterface<std::tuple<Side, WallCase>> {};

TEST_P(WallRule, AppliesTheFirstMatchingRuleOnly) {
    const auto& [side, c] = GetParam();
    Player& player = side == Side::Blue ? match.Blue : match.Red;
    Player& other = side == Side::Blue ? match.Red : match.Blue;
    // Well inside all four walls, so a change to this player could only come from a rule applied
    // to the wrong one.
    other = At(200, 200);
    player = c.before;
    // Tick would also move and brake the block; calling the rules alone lets a speed of 3 be
    // expected back as exactly -6.
    match.CheckWalls();
    Player expected = c.after;
    expected.Health = c.hit ? 180 : 200;
    EXPECT_EQ(player, expected);
    EXPECT_EQ(other, At(200, 200));
    // The whole list is compared, so a second cue would fail too. That is how the corner cases
    // show that only one rule acted.
    if (c.hit) {
        EXPECT_EQ(platform.Take(), (Lines{"PlayCue /hitwall.wav"}));
    } else {
        EXPECT_EQ(platform.Take(), Lines{});
    }
}

// The nearest floats on the inner side of each line: a rule with any tolerance, or one that rounds
// the position first, would fail the JustShort cases.
const float JustBelowRight = std::nextafter(416.0F, 0.0F);
const float JustBelowBottom = std::nextafter(368.0F, 0.0F);
const float JustBelowTop = std::nextafter(20.0F, 21.0F);
// The smallest float above zero, since the left wall lies at 0 and its rule must hold at 0 but not
// here.
const float JustRightOfLeft = std::numeric_limits<float>::denorm_min();

// A hit puts the block one unit inside the wall and multiplies the speed across that wall by -2,
// leaving the other axis alone. LeftAtEquality: X 0 becomes 1 and speed -2.5 becomes 5, while Y
// stays 100.
INSTANTIATE_TEST_SUITE_P(
    Engine, WallRule,
    ::testing::Combine(
        ::testing::Values(Side::Blue, Side::Red),
        ::testing::Values(
            WallCase{"RightAtEquality", At(416, 100, 3, 1), At(415, 100, -6, 1), true},
            WallCase{"RightBeyondAtRest", At(500, 100), At(415, 100), true},
            WallCase{"RightJustShort", At(JustBelowRight, 100, 3), At(JustBelowRight, 100, 3),
                     false},
            WallCase{"LeftAtEquality", At(0, 100, -2.5F), At(1, 100, 5), true},
            // a speed that already points inside is still reversed, toward the wall
            WallCase{"LeftBeyondMovingInward", At(-18, 100, 1), At(1, 100, -2), true},
            WallCase{"LeftJustShort", At(JustRightOfLeft, 100, -1), At(JustRightOfLeft, 100, -1),
                     false},
            WallCase{"BottomAtEquality", At(100, 368, 0, 4), At(100, 367, 0, -8), true},
            WallCase{"BottomBeyondMovingInward", At(100, 380, 2, -1), At(100, 367, 2, 2), true},
            WallCase{"BottomJustShort", At(100, JustBelowBottom, 0, 4),
                     At(100, JustBelowBottom, 0, 4), false},
            WallCase{"TopAtEquality", At(100, 20, 0, -1), At(100, 21, 0, 2), true},
            WallCase{"TopInsideTheStripMovingInward", At(100, 10, 0, 4), At(100, 21, 0, -8), true},
            WallCase{"TopJustBelowTheLine", At(100, JustBelowTop, 0, -1),
                     At(100, JustBelowTop, 0, -1), false},
            // where the rules put a block at rest, it does not hit again
            WallCase{"PutInsideTopLeft", At(1, 21), At(1, 21), false},
            WallCase{"PutInsideBottomRight", At(415, 367), At(415, 367), false},
            // beyond two walls: the side wall alone in this tick
            WallCase{"RightAndBottom", At(420, 380, 1, 1), At(415, 380, -2, 1), true},
            WallCase{"RightAndTop", At(430, 0, 1, -1), At(415, 0, -2, -1), true},
            WallCase{"LeftAndBottom", At(-1, 400, -1, 1), At(1, 400, 2, 1), true},
            WallCase{"LeftAndTop", At(-5, 5), At(1, 5), true})),
    [](const auto& info) {
        // GoogleTest needs unique names made of letters, digits and underscores; the side in front
        // keeps the two runs of one case apart.
        return std::string(std::get<0>(info.param) == Side::Blue ? "Blue_" : "Red_") +
               std::get<1>(info.param).name;
    });

// A block at rest beyond two walls pays for each, at two successive ticks.
TEST_F(MatchTest, ACornerIsChargedAtTwoSuccessiveTicks) {
    match.Blue = Block(-5, 5);
    match.Red = Block(420, 380);
    match.Tick();
    EXPECT_EQ(match.Blue, Block(1, 5, 0, 0, 180));
    EXPECT_EQ(match.Red, Block(415, 380, 0, 0, 180));
    // X is now 1 for Blue and 415 for Red, so the side rules no longer match and the top and
    // bottom rules get their turn.
    match.Tick();
    EXPECT_EQ(match.Blue, Block(1, 21, 0, 0, 160));
    EXPECT_EQ(match.Red, Block(415, 367, 0, 0, 160));
    // Both blocks now rest inside every wall, so the third tick is free: two hits each, four cues
    // in all.
    match.Tick();
    EXPECT_EQ(match.Blue.Health, 160);
    EXPECT_EQ(match.Red.Health, 160);
    EXPECT_EQ(platform.Cues().size(), 4U);
}

// The left wall takes the first tick and leaves the Y speed alone, so the move carries Y from 15
// to 25, past the top line at 20, before that wall is tested again.
TEST_F(MatchTest, ABlockLeavingTheSecondWallMeanwhileIsChargedOnce) {
    match.Blue = Block(-5, 15, 0, 10);
    match.Tick();
    EXPECT_EQ(match.Blue, Block(1, 25, 0, 9.5F, 180));
    match.Tick();
    EXPECT_EQ(match.Blue, Block(1, 34.5F, 0, 9, 180));
}

// Beyond the wall but moving inward: the rule turns it back out, so it is hit again next tick.
TEST_F(MatchTest, AnInwardSpeedBeyondTheWallCostsTwoHits) {
    match.Blue = Block(420, 100, -3, 0);  // W + 4
    match.Tick();
    EXPECT_EQ(match.Blue, Block(421, 100, 5.5F, 0, 180));  // put at 415, speed 6, moved 6
    match.Tick();
    EXPECT_EQ(match.Blue, Block(404, 100, -10.5F, 0, 160));  // put at 415, speed -11, moved -11
    match.Tick();
    EXPECT_EQ(match.Blue.Health, 160);
}

// Doubling and reversing zero gives no push, so it is the placement at 367, one short of the wall,
// that keeps the second tick from charging again.
TEST_F(MatchTest, ZeroSpeedBeyondAWallStaysZero) {
    match.Blue = Block(100, 400);
    match.Tick();
    EXPECT_EQ(match.Blue, Block(100, 367, 0, 0, 180));
    match.Tick();
    EXPECT_EQ(match.Blue, Block(100, 367, 0, 0, 180));
}

TEST_F(MatchTest, TheWallsFollowThePlayfieldSizeAtEachTest) {
    // The right and bottom walls lie 18 short of the playfield size: 200 - 18 = 182 and 100 - 18 =
    // 82.
    platform.width = 200;  // walls at X = 182 and Y = 82
    platform.height = 100;
    match.Blue = Block(182, 50);
    match.Red = Block(50, 82);
    match.CheckWalls();
    EXPECT_EQ(match.Blue, Block(181, 50, 0, 0, 180));
    EXPECT_EQ(match.Red, Block(50, 81, 0, 0, 180));

    // Beyond the small field's walls but inside those of the design size, so a hit here would mean
    // the earlier size had been kept.
    match.Blue = Block(300, 50);
    match.Red = Block(50, 300);
    platform.width = DesignWidth;
    platform.height = DesignHeight;
    match.CheckWalls();
    EXPECT_EQ(match.Blue.Health, 200);
    EXPECT_EQ(match.Red.Health, 200);
    // The blocks have not moved; only the walls have, to 300 - 18 = 282 on both axes, and 300 now
    // lies beyond them.
    platform.width = 300;
    platform.height = 300;
    match.CheckWalls();
    EXPECT_EQ(match.Blue, Block(281, 50, 0, 0, 180));
    EXPECT_EQ(match.Red, Block(50, 281, 0, 0, 180));
}

// The limit of one rule a tick holds for each player separately, so two players at two walls give
// two charges and two cues.
TEST_F(MatchTest, BothPlayersCanHitWallsInOneTick) {
    match.Blue = Block(0, 100);
    match.Red = Block(416, 300);
    match.Tick();
    EXPECT_EQ(match.Blue, Block(1, 100, 0, 0, 180));
    EXPECT_EQ(match.Red, Block(415, 300, 0, 0, 180));
    EXPECT_EQ(platform.Cues(), (Lines{"/hitwall.wav", "/hitwall.wav"}));
}

TEST_F(MatchTest, WallsStillChargeAndSoundAfterTheGameIsDecided) {
    match.Blue = Block(0, 100, 0, 0, -20);
    match.Red = Block(416, 300, 0, 0, 20);  // the winner, dying now too
    match.Tick();
    // Health is not held at zero: a further hit takes -20 to -40.
    EXPECT_EQ(match.Blue.Health, -40);
    EXPECT_EQ(match.Red.Health, 0);
    EXPECT_EQ(platform.Cues(), (Lines{"/hitwall.wav", "/hitwall.wav"}));
}

struct TagCase {
    const char* name;
    float tag;
    int blue;  // health after the call
    int red;
};

// No block is placed at a wall here: HitWall goes by the tag alone, and both players start at 200.
class HitWallTag : public MatchTest, public ::testing::WithParamInterface<TagCase> {};

TEST_P(HitWallTag, ChargesOnlyTheExactTagAndAlwaysSounds) {
    const TagCase& c = GetParam();
    match.HitWall(c.tag);
    EXPECT_EQ(match.Blue.Health, c.blue);
    EXPECT_EQ(match.Red.Health, c.red);
    EXPECT_EQ(platform.Take(), (Lines{"PlayCue /hitwall.wav"}));
}

// Tags are floats compared exactly. Near 30502 neighbouring floats lie 2^-9 apart, so NextToBlue
// is the very next value; near 3059291 the step is 0.25, so a whole number less is still distinct.
INSTANTIATE_TEST_SUITE_P(Engine, HitWallTag,
                         ::testing::Values(TagCase{"Blue", 30502, 180, 200},
                                           TagCase{"Red", 3059291, 200, 180},
                                           TagCase{"Zero", 0, 200, 200},
                                           TagCase{"NextToBlue", 30502 + 0x1p-9F, 200, 200},
                                           TagCase{"NextToRed", 3059290, 200, 200},
                                           TagCase{"Negative", -30502, 200, 200}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vandrel::test
