// Keyboard control: the eight steering keys and Enter.
#include <string>

#include "tests/engine/fixture.h"

namespace vandrel::test {
namespace {

struct KeyCase {
    const char* name;
    KeyCode code;
    Player blue;  // speeds after the press, from Blue (1, 2) and Red (3, 4)
    Player red;
};

// Carries speeds only. The zero position and health are never compared, because the test builds
// its expected blocks from the two speeds.
Player Speeds(float speedX, float speedY) {
    return Player{.X = 0, .Y = 0, .SpeedX = speedX, .SpeedY = speedY, .Health = 0};
}

class SteeringKey : public MatchTest, public ::testing::WithParamInterface<KeyCase> {};

// Whole players are compared, so a press that moved a block, changed a health or touched the other
// player would fail too. The distinct starting speeds 1, 2, 3 and 4 show which component changed:
// Up turns Blue's 2 into -3, D turns Red's 3 into 8.
TEST_P(SteeringKey, ChangesOneSpeedComponentByFive) {
    const KeyCase& c = GetParam();
    match.Blue = Block(100, 100, 1, 2);
    match.Red = Block(300, 300, 3, 4);
    match.KeyDown(c.code);
    EXPECT_EQ(match.Blue, Block(100, 100, c.blue.SpeedX, c.blue.SpeedY));
    EXPECT_EQ(match.Red, Block(300, 300, c.red.SpeedX, c.red.SpeedY));
    // A steering or ignored key makes no recorded platform call.
    EXPECT_EQ(platform.Take(), Lines{});
}

INSTANTIATE_TEST_SUITE_P(
    Engine, SteeringKey,
    ::testing::Values(KeyCase{"Up", 38, Speeds(1, -3), Speeds(3, 4)},
                      KeyCase{"Down", 40, Speeds(1, 7), Speeds(3, 4)},
                      KeyCase{"Left", 37, Speeds(-4, 2), Speeds(3, 4)},
                      KeyCase{"Right", 39, Speeds(6, 2), Speeds(3, 4)},
                      KeyCase{"W", 87, Speeds(1, 2), Speeds(3, -1)},
                      KeyCase{"S", 83, Speeds(1, 2), Speeds(3, 9)},
                      KeyCase{"A", 65, Speeds(1, 2), Speeds(-2, 4)},
                      KeyCase{"D", 68, Speeds(1, 2), Speeds(8, 4)},
                      // not in the table: ignored, and Enter does nothing while both live
                      KeyCase{"Zero", 0, Speeds(1, 2), Speeds(3, 4)},
                      KeyCase{"EnterWhileBothLive", 13, Speeds(1, 2), Speeds(3, 4)},
                      KeyCase{"Q", 'Q', Speeds(1, 2), Speeds(3, 4)},
                      KeyCase{"LowerCaseW", 'w', Speeds(1, 2), Speeds(3, 4)},
                      KeyCase{"LowerCaseA", 'a', Speeds(1, 2), Speeds(3, 4)},
                      KeyCase{"Space", 32, Speeds(1, 2), Speeds(3, 4)},
                      KeyCase{"Highest", 65535, Speeds(1, 2), Speeds(3, 4)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MatchTest, EnterOnceDecidedStartsANewGameKeepingSpeeds) {
    match.Blue = Block(50, 60, 7.5F, -1, 0);
    match.Red = Block(70, 80, 0, 15, 40);
    platform.SetVisible(Picture::RedWins, true);
    platform.Take();
    // Drawn in the order Blue X, Blue Y, Red X, Red Y. With 18 taken off each product, 0.5 gives
    // 199 of 434 and 175 of 386, and 0.25 gives 90.5 and 78.5.
    platform.randoms = {0.5F, 0.5F, 0.25F, 0.25F};
    match.KeyDown(key::Return);
    EXPECT_EQ(match.Blue, Block(199, 175, 7.5F, -1));
    EXPECT_EQ(match.Red, Block(90.5F, 78.5F, 0, 15));
    EXPECT_FALSE(platform.redWins);
    EXPECT_EQ(platform.randomizeCount, 1);
    // The queue is empty by now, so a second start would also fail in Rnd.
    match.KeyDown(key::Return);  // both alive again: nothing
    EXPECT_EQ(platform.randomizeCount, 1);
}

// The second round begins from the full healths the first one restored, and each start uses up
// four random numbers, so the queue is filled again. The final count of 2 is one start per round.
TEST_F(MatchTest, EnterWorksWhicheverPlayerIsGone) {
    for (const bool blueGone : {true, false}) {
        match.Blue.Health = blueGone ? -20 : 20;
        match.Red.Health = blueGone ? 20 : -20;
        platform.randoms = {0.5F, 0.5F, 0.5F, 0.5F};
        match.KeyDown(key::Return);
        EXPECT_EQ(match.Blue.Health, 200);
        EXPECT_EQ(match.Red.Health, 200);
    }
    EXPECT_EQ(platform.randomizeCount, 2);
}

TEST_F(MatchTest, TheDeadPlayersKeysDoNothingButItsBlockStillMoves) {
    match.Blue = Block(100, 100, 3, 0, 0);
    match.Red = Block(300, 300, 0, 0, 20);
    // Four of these keys belong to the dead Blue and must be ignored. D belongs to Red, which is
    // alive, and adds 5 to its speed.
    for (const KeyCode code : {key::Up, key::Down, key::Left, key::Right, key::D}) {
        match.KeyDown(code);
    }
    EXPECT_EQ(match.Blue.SpeedX, 3);
    EXPECT_EQ(match.Blue.SpeedY, 0);
    EXPECT_EQ(match.Red.SpeedX, 5);  // the survivor still steers
    match.Tick();
    // The block moves by its old speed of 3 and is then braked by 0.5, dead or not.
    EXPECT_EQ(match.Blue, Block(103, 100, 2.5F, 0, 0));
}

// Four presses give Blue 20, above the limit of 15. The tick still moves it the full 20, brakes to
// 19.5 and only then cuts to 15, so the second tick moves it 15. Red's three presses give -15,
// which is at the limit and is only braked.
TEST_F(MatchTest, PressesBetweenTwoTicksAddUpBeforeTheLimit) {
    for (int press = 0; press < 4; ++press) {
        match.KeyDown(key::Right);
    }
    for (int press = 0; press < 3; ++press) {
        match.KeyDown(key::W);
    }
    EXPECT_EQ(match.Blue.SpeedX, 20);
    EXPECT_EQ(match.Blue.X, 100);  // nothing moves before the tick
    match.Tick();
    EXPECT_EQ(match.Blue, Block(120, 100, 15, 0));
    EXPECT_EQ(match.Red, Block(300, 285, 0, -14.5F));
    match.Tick();
    EXPECT_EQ(match.Blue, Block(135, 100, 14.5F, 0));
}

}  // namespace
}  // namespace vandrel::test
