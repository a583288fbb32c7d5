// Block collision: touching blocks exchange their speeds, each doubled.
#include <cmath>
#include <string>

#include "tests/engine/fixture.h"

namespace vandrel::test {
namespace {

struct ContactCase {
    const char* name;
    float blueX, blueY;
    float redX, redY;
    bool touch;
};

class Contact : public MatchTest, public ::testing::WithParamInterface<ContactCase> {};

TEST_P(Contact, TouchesWhenBothEdgesAreAtMostEighteenApart) {
    const ContactCase& c = GetParam();
    match.Blue = Block(c.blueX, c.blueY, 1, 2);
    match.Red = Block(c.redX, c.redY, 3, 4);
    match.CheckCollision();
    if (c.touch) {
        EXPECT_EQ(match.Blue, Block(c.blueX, c.blueY, 6, 8));
        EXPECT_EQ(match.Red, Block(c.redX, c.redY, 2, 4));
        EXPECT_EQ(platform.Take(), (Lines{"PlayCue /bang.wav"}));
    } else {
        EXPECT_EQ(match.Blue, Block(c.blueX, c.blueY, 1, 2));
        EXPECT_EQ(match.Red, Block(c.redX, c.redY, 3, 4));
        EXPECT_EQ(platform.Take(), Lines{});
    }
}

// 50 - 2^-18 + 18 lies halfway between two floats and rounds to 68: the sum, rounded to float,
// reaches a block at 68 that the exact sum would miss.
const float JustBelowFifty = std::nextafter(50.0F, 0.0F);

INSTANTIATE_TEST_SUITE_P(
    Engine, Contact,
    ::testing::Values(ContactCase{"SamePlace", 100, 100, 100, 100, true},
                      ContactCase{"RedRightAt18", 100, 100, 118, 100, true},
                      ContactCase{"RedRightAt18AndAHalf", 100, 100, 118.5F, 100, false},
                      ContactCase{"RedLeftAt18", 100, 100, 82, 100, true},
                      ContactCase{"RedLeftAt18AndAHalf", 100, 100, 81.5F, 100, false},
                      ContactCase{"RedBelowAt18", 100, 100, 100, 118, true},
                      ContactCase{"RedBelowAt18AndAHalf", 100, 100, 100, 118.5F, false},
                      ContactCase{"RedAboveAt18", 100, 100, 100, 82, true},
                      ContactCase{"RedAboveAt18AndAHalf", 100, 100, 100, 81.5F, false},
                      ContactCase{"CornerLowerRight", 100, 100, 118, 118, true},
                      ContactCase{"CornerUpperLeft", 100, 100, 82, 82, true},
                      ContactCase{"CornerUpperRight", 100, 100, 118, 82, true},
                      ContactCase{"CornerLowerLeft", 100, 100, 82, 118, true},
                      ContactCase{"CornerOffOnX", 100, 100, 118.5F, 118, false},
                      ContactCase{"CornerOffOnY", 100, 100, 118, 118.5F, false},
                      ContactCase{"OnlyXClose", 100, 100, 105, 200, false},
                      ContactCase{"OnlyYClose", 100, 100, 200, 105, false},
                      ContactCase{"SumRoundedOnX", 68, 100, JustBelowFifty, 100, true},
                      ContactCase{"SumRoundedOnY", 100, JustBelowFifty, 100, 68, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Each new speed comes from the copies: Red does not take Blue's already exchanged speed.
TEST_F(MatchTest, TheExchangeWorksFromCopies) {
    match.Blue = Block(100, 100, 3, -2.5F);
    match.Red = Block(110, 90, -1, 4);
    match.CheckCollision();
    EXPECT_EQ(match.Blue, Block(100, 100, -2, 8));
    EXPECT_EQ(match.Red, Block(110, 90, 6, -5));
}

TEST_F(MatchTest, TouchingBlocksAtRestCrashAtEveryTickWithoutMoving) {
    match.Blue = Block(100, 100);
    match.Red = Block(118, 100);
    for (int tick = 0; tick < 3; ++tick) {
        match.Tick();
    }
    EXPECT_EQ(match.Blue, Block(100, 100));
    EXPECT_EQ(match.Red, Block(118, 100));
    EXPECT_EQ(platform.Cues(), (Lines{"/bang.wav", "/bang.wav", "/bang.wav"}));
}

// A key press on one of two touching blocks at rest is handed on to the other, doubled.
TEST_F(MatchTest, APressIsHandedOnToTheTouchingBlock) {
    match.Blue = Block(100, 100);
    match.Red = Block(118, 100);
    match.KeyDown(key::Right);
    match.Tick();
    EXPECT_EQ(match.Blue, Block(100, 100, 0, 0));
    EXPECT_EQ(match.Red, Block(128, 100, 9.5F, 0));  // took 10 and moved 10
    match.Tick();
    EXPECT_EQ(match.Red, Block(137.5F, 100, 9, 0));  // 28 apart: no crash any more
    EXPECT_EQ(platform.Cues(), (Lines{"/bang.wav"}));
}

// Equal speeds keep two touching blocks together; each crash doubles the speed before the
// move, so they run 10, 19, 30 and then 30 pixels per tick.
TEST_F(MatchTest, TouchingBlocksWithEqualSpeedsStayTogether) {
    match.Blue = Block(100, 200, 5, 0);
    match.Red = Block(118, 200, 5, 0);
    const float steps[] = {10, 19, 30, 30};
    float blueX = 100;
    for (const float step : steps) {
        blueX += step;
        match.Tick();
        EXPECT_EQ(match.Blue.X, blueX);
        EXPECT_EQ(match.Red.X, blueX + 18);
        EXPECT_EQ(match.Blue.SpeedX, match.Red.SpeedX);
    }
    EXPECT_EQ(match.Blue.SpeedX, 15);
    EXPECT_EQ(platform.Cues().size(), 4U);
}

TEST_F(MatchTest, ACollisionCostsNoHealthWhateverTheHealth) {
    match.Blue = Block(100, 100, 2, 0, -40);
    match.Red = Block(110, 100, 0, 0, 1);
    match.Tick();
    EXPECT_EQ(match.Blue, Block(100, 100, 0, 0, -40));
    EXPECT_EQ(match.Red, Block(114, 100, 3.5F, 0, 1));
}

}  // namespace
}  // namespace vandrel::test
