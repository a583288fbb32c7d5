// Start-up and the start of each game.
#include <cmath>
#include <string>
#include <vector>

#include "tests/engine/fixture.h"

namespace vandrel::test {
namespace {

TEST(StartUp, EveryFieldIsZeroBeforeTheFirstGame) {
    FakePlatform platform;
    const Match match(platform);
    EXPECT_EQ(match.Blue, Player{});
    EXPECT_EQ(match.Red, Player{});
    EXPECT_TRUE(platform.calls.empty());
}

TEST(StartUp, SetsFortyMillisecondsBeforeTheFirstGame) {
    FakePlatform platform;
    platform.randoms = {0.5F, 0.25F, 0.75F, 0};
    Match match(platform);
    ASSERT_EQ(platform.interval, 33);  // the timer's design value, which start-up replaces
    match.Load();
    EXPECT_EQ(platform.interval, 40);
    EXPECT_EQ(platform.Take(),
              (Lines{"SetTimerInterval 40", "Randomize", "Rnd 0.5 at 434x386",
                     "Rnd 0.25 at 434x386", "Rnd 0.75 at 434x386", "Rnd 0 at 434x386",
                     "SetVisible RedWins 0", "SetVisible BlueWins 0"}));
    EXPECT_EQ(match.Blue, (Player{.X = 199, .Y = 78.5F, .Health = 200}));
    EXPECT_EQ(match.Red, (Player{.X = 307.5F, .Y = -18, .Health = 200}));
}

TEST_F(MatchTest, NewGameRestoresHealthKeepsSpeedsAndHidesBothPictures) {
    match.Blue = Block(5, 6, 7.5F, -3, -40);
    match.Red = Block(50, 60, -15, 0.5F, 60);
    platform.SetVisible(Picture::BlueWins, true);
    platform.SetVisible(Picture::RedWins, true);
    platform.Take();
    platform.randoms = {0.5F, 0.5F, 0.5F, 0.5F};

    match.NewGame();

    EXPECT_EQ(match.Blue,
              (Player{.X = 199, .Y = 175, .SpeedX = 7.5F, .SpeedY = -3, .Health = 200}));
    EXPECT_EQ(match.Red,
              (Player{.X = 199, .Y = 175, .SpeedX = -15, .SpeedY = 0.5F, .Health = 200}));
    EXPECT_FALSE(platform.blueWins);
    EXPECT_FALSE(platform.redWins);
    EXPECT_EQ(platform.Take(),
              (Lines{"Randomize", "Rnd 0.5 at 434x386", "Rnd 0.5 at 434x386", "Rnd 0.5 at 434x386",
                     "Rnd 0.5 at 434x386", "SetVisible RedWins 0", "SetVisible BlueWins 0"}));
}

// The fake moves the playfield at each draw, so each place shows which size was read for it.
TEST_F(MatchTest, EachDrawReadsThePlayfieldSizeAtThatStep) {
    platform.randoms = {0.5F, 0.5F, 0.5F, 0.5F};
    platform.sizeAtDraw = {{600, 1}, {1, 500}, {300, 1}, {1, 200}};
    match.NewGame();
    EXPECT_EQ(match.Blue.X, 282);  // 0.5 * 600 - 18
    EXPECT_EQ(match.Blue.Y, 232);  // 0.5 * 500 - 18
    EXPECT_EQ(match.Red.X, 132);   // 0.5 * 300 - 18
    EXPECT_EQ(match.Red.Y, 82);    // 0.5 * 200 - 18
}

struct RangeCase {
    const char* name;
    float r;
    float x;  // r * 434 - 18
    float y;  // r * 386 - 18
};

class StartRange : public MatchTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(StartRange, PlacesEachBlockInsideTheHalfOpenRange) {
    const RangeCase& c = GetParam();
    platform.randoms = {c.r, c.r, c.r, c.r};
    match.NewGame();
    for (const Player& player : {match.Blue, match.Red}) {
        EXPECT_EQ(player.X, c.x);
        EXPECT_EQ(player.Y, c.y);
        EXPECT_GE(player.X, -BlockSize);
        EXPECT_LT(player.X, DesignWidth - BlockSize);
        EXPECT_GE(player.Y, -BlockSize);
        EXPECT_LT(player.Y, DesignHeight - BlockSize);
    }
}

// 1 - 2^-24 times the size lies 2.6e-5 (2.3e-5) below 434 (386); 416 and 368 have float steps
// of 2^-15 = 3.05e-5 below them, so the place rounds to the float just under the top.
INSTANTIATE_TEST_SUITE_P(Engine, StartRange,
                         ::testing::Values(RangeCase{"Zero", 0, -18, -18},
                                           RangeCase{"Half", 0.5F, 199, 175},
                                           RangeCase{"Quarter", 0.25F, 90.5F, 78.5F},
                                           RangeCase{"LargestBelowOne", LargestBelowOne,
                                                     416 - 0x1p-15F, 368 - 0x1p-15F}),
                         [](const auto& info) { return std::string(info.param.name); });

// Rounding the product to float before subtracting 18 (two roundings) differs from rounding
// r * 434 - 18 once for some r near 0.3: there r * 434 lies in [128, 146) on a float grid of
// 2^-16 while the place, below 128, has a grid of 2^-17.
float RoundedTwice(float r, float size) {
    const float product = r * size;
    return product - 18;
}

// Exact in double for r in [0.25, 0.5): r * 434 needs at most 32 bits there.
float RoundedOnce(float r, float size) {
    return static_cast<float>(static_cast<double>(r) * size - 18.0);
}

TEST_F(MatchTest, StartPlaceIsRoundedToFloatOnce) {
    float r = 0.3F;
    while (RoundedTwice(r, DesignWidth) == RoundedOnce(r, DesignWidth)) {
        r = std::nextafter(r, 1.0F);
        ASSERT_LT(r, 0.33F) << "no r found where the two roundings differ";
    }
    platform.randoms = {r, 0, 0, 0};
    match.NewGame();
    EXPECT_EQ(match.Blue.X, RoundedOnce(r, DesignWidth)) << "r = " << r;
    EXPECT_NE(match.Blue.X, RoundedTwice(r, DesignWidth)) << "r = " << r;
}

// Here the product is tiny and r * 59 - 18 needs 57 bits: forming it in double rounds it onto
// the midpoint between two floats and then down to -18, though the exact value lies 3.5e-15
// nearer to -18 + 2^-19.
TEST_F(MatchTest, StartPlaceIsRoundedOnceEvenWhereDoubleIsNotExact) {
    platform.randoms = {0x1.15b1e6p-26F, 0, 0, 0};
    platform.width = 59;
    match.NewGame();
    EXPECT_EQ(match.Blue.X, -0x1.1ffffep+4F);
}

TEST_F(MatchTest, StartPlacesMayOverlapTheWallsAndAreChargedAtTheFirstTick) {
    platform.randoms = {0, 0, 0.5F, 0.07F};  // Blue beyond left and top; Red inside the strip
    match.NewGame();
    ASSERT_GT(match.Red.Y, 0);
    ASSERT_LT(match.Red.Y, 20);
    match.Tick();
    EXPECT_EQ(match.Blue, (Player{.X = 1, .Y = -18, .Health = 180}));
    EXPECT_EQ(match.Red, (Player{.X = 199, .Y = 21, .Health = 180}));
    match.Tick();
    EXPECT_EQ(match.Blue, (Player{.X = 1, .Y = 21, .Health = 160}));
    EXPECT_EQ(match.Red.Health, 180);
}

TEST_F(MatchTest, BlocksThatStartTouchingCollideAtTheFirstTick) {
    match.Blue.SpeedX = 2;
    platform.randoms = {0.5F, 0.5F, 0.5F, 0.5F};
    match.NewGame();
    platform.Take();
    match.Tick();
    EXPECT_EQ(platform.Cues(), (Lines{"/bang.wav"}));
    EXPECT_EQ(match.Blue.SpeedX, 0);
    EXPECT_EQ(match.Red.SpeedX, 3.5F);
}

}  // namespace
}  // namespace vandrel::test
