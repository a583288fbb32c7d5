// The fixed order of a tick's steps (walls, collision, winner, moves), seen through what each
// step leaves for the next.
#include <string>
#include <vector>

#include "tests/engine/fixture.h"

namespace vandrel::test {
namespace {

TEST_F(MatchTest, AReboundActsInTheSameTick) {
    match.Blue = Block(420, 100, 15, 0);
    match.Tick();
    // -30 from the wall, moved 30 from 415, braked to -29.5 and cut
    EXPECT_EQ(match.Blue, Block(385, 100, -15, 0, 180));
}

// The doubled rebound, exchanged and doubled again before anything moves.
TEST_F(MatchTest, AWallDoubledSpeedIsExchangedAgainInTheSameTick) {
    match.Blue = Block(416, 100, 15, 0);
    match.Red = Block(400, 100);
    match.Tick();
    EXPECT_EQ(match.Blue, Block(415, 100, 0, 0, 180));
    EXPECT_EQ(match.Red, Block(340, 100, -15, 0, 200));  // moved 60, then braked and cut
    EXPECT_EQ(platform.Cues(), (Lines{"/hitwall.wav", "/bang.wav"}));
}

TEST_F(MatchTest, TheWinnerPictureAppearsInTheTickOfTheDecidingHit) {
    match.Blue = Block(0, 100, 0, 0, 20);
    match.Tick();
    EXPECT_EQ(match.Blue.Health, 0);
    EXPECT_TRUE(platform.redWins);
    EXPECT_FALSE(platform.blueWins);
    EXPECT_EQ(platform.Take(), (Lines{"PlayCue /hitwall.wav", "SetVisible RedWins 1"}));
}

TEST_F(MatchTest, OneTickPlaysBluesWallCueThenRedsThenTheCrash) {
    // 19 apart before the wall rules; touching where those rules leave them.
    match.Blue = Block(-10, 30);
    match.Red = Block(9, 20);
    std::vector<std::string> heard;
    platform.onCue = [&](Cue cue) {
        heard.push_back(std::string(CueName(cue)) + " " + std::to_string(match.Blue.Health) + " " +
                        std::to_string(match.Red.Health));
    };
    match.Tick();
    EXPECT_EQ(heard, (Lines{"/hitwall.wav 180 200", "/hitwall.wav 180 180", "/bang.wav 180 180"}));
    EXPECT_EQ(match.Blue, Block(1, 30, 0, 0, 180));
    EXPECT_EQ(match.Red, Block(9, 21, 0, 0, 180));
}

// The moves come last: they carry the exchanged speeds, not the ones the blocks arrived with.
TEST_F(MatchTest, TheMovesUseTheSpeedsTheRulesLeft) {
    match.Blue = Block(200, 100, 4, -2);
    match.Red = Block(210, 110, -1, 3);
    match.Tick();
    EXPECT_EQ(match.Blue, Block(198, 106, -1.5F, 5.5F, 200));
    EXPECT_EQ(match.Red, Block(218, 106, 7.5F, -3.5F, 200));
}

TEST_F(MatchTest, BlocksGoOnMovingAfterTheGameIsDecided) {
    match.Blue = Block(100, 100, 3, 0, -20);
    match.Red = Block(300, 300, 0, -4, 20);
    platform.SetVisible(Picture::RedWins, true);
    match.Tick();
    EXPECT_EQ(match.Blue, Block(103, 100, 2.5F, 0, -20));
    EXPECT_EQ(match.Red, Block(300, 296, 0, -3.5F, 20));
}

}  // namespace
}  // namespace vandrel::test
