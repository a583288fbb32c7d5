// A long run of seeded random play, checking after every tick the rules that must hold in any
// state the game can reach.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>

#include "tests/engine/fixture.h"

namespace vandrel::test {
namespace {

constexpr long kTicks = 1'000'000;

// A float in [0, 1) from 24 random bits, exact.
float Unit(std::mt19937& rng) {
    // The shift leaves 24 bits, as many as a float's significand holds, so the conversion never
    // rounds. The largest result is 1 - 2^-24; all 32 bits could round up to 1, which is outside
    // the range.
    return static_cast<float>(rng() >> 8) * 0x1p-24F;
}

bool OnHalfGrid(float speed) {
    // Doubling a float is exact: 4.5 gives 9 and passes, 0.25 gives 0.5, is cut to 0 and does not.
    // NaN fails as well, since it equals nothing. Infinity passes and is left to the limit check
    // in AfterTick.
    return std::trunc(speed * 2) == speed * 2;
}

struct Stats {
    // Starts at 1 for the game that Load begins; the loop adds only those started by a key.
    long games = 1;
    long wallHits = 0;
    long crashes = 0;
    long floorTicks = 0;  // ticks that end with a player at the lowest health
    long lockedPhases = 0;
    long pictures = 0;
};

// The first broken rule, with the tick it broke at; empty while all hold.
class Checker {
  public:
    // Holds references, so each check reads the live state; the match and the platform must
    // outlive the checker. Build it after Load, or the first game would look like a change.
    Checker(const Match& match, const FakePlatform& platform) : match_(match), platform_(platform) {
        Remember();
    }

    // Call after every single key. The arguments are taken before the key, because a new game
    // wipes out the healths that decided the old one. A changed randomize count is the sign that a
    // game started.
    void AfterKey(KeyCode code, bool decidedBefore, int randomizeBefore) {
        const bool started = platform_.randomizeCount != randomizeBefore;
        if (started != (code == key::Return && decidedBefore)) {
            Fail("Enter started a game only if the game was decided");
        } else if (started && (match_.Blue.Health != 200 || match_.Red.Health != 200 ||
                               platform_.blueWins || platform_.redWins)) {
            Fail("a new game has full health and no picture");
        } else if (!started &&
                   (match_.Blue.Health != blue_.Health || match_.Red.Health != red_.Health)) {
            Fail("a key other than a game-starting Enter changed a health");
        } else if (!started && (platform_.blueWins != blueWins_ || platform_.redWins != redWins_)) {
            Fail("a key other than a game-starting Enter changed a picture");
        }
        // Several keys can fall in one tick. If an Enter takes a health from -20 to 200, the next
        // key must be compared with 200.
        Remember();
    }

    // A forced state between ticks: health may only be lowered, as a long game would.
    void AfterForcing() { Remember(); }

    // Call once after each tick, with the hide count read just before it. The health and picture
    // checks compare with the last snapshot, so Remember has to come last.
    void AfterTick(long tick, int hidesBefore) {
        tick_ = tick;
        for (const Player* player : {&match_.Blue, &match_.Red}) {
            for (const float speed : {player->SpeedX, player->SpeedY}) {
                if (!OnHalfGrid(speed)) {
                    Fail("a speed left the grid of 0.5");
                }
                // Also stops an infinite speed. NaN would slip through this comparison, but the
                // grid check above has caught it by then.
                if (std::fabs(speed) > 15) {
                    Fail("a speed component above 15 after the moves");
                }
            }
            if (!std::isfinite(player->X) || !std::isfinite(player->Y)) {
                Fail("a position is not finite");
            }
        }
        CheckHealth(blue_.Health, match_.Blue.Health);
        CheckHealth(red_.Health, match_.Red.Health);
        if (platform_.hideCount != hidesBefore) {
            Fail("a picture was hidden during a tick");
        }
        CheckPicture(blueWins_, platform_.blueWins, match_.Blue.Health, match_.Red.Health);
        CheckPicture(redWins_, platform_.redWins, match_.Red.Health, match_.Blue.Health);
        if (platform_.blueWins && platform_.redWins) {
            Fail("both pictures shown");
        }
        Remember();
    }

    const std::string& failure() const { return failure_; }

  private:
    // The subtraction is done in int, so it cannot wrap. Near the bottom a hit may cost less than
    // 20: from -32760 to -32768 only 8 are lost, which is allowed because the health ends on
    // INT16_MIN.
    void CheckHealth(std::int16_t before, std::int16_t now) {
        const int lost = before - now;
        const bool floor = now == INT16_MIN && lost >= 0 && lost < 20;
        if (lost != 0 && lost != 20 && !floor) {
            Fail("a tick changed a health by other than 0 or one wall hit");
        }
    }

    // Takes one player's picture before and after the tick, with that player's health as own and
    // the opponent's as other.
    void CheckPicture(bool before, bool now, std::int16_t own, std::int16_t other) {
        if (before && !now) {
            Fail("a winner picture vanished within a game");
        }
        if (now && other > 0) {
            Fail("a winner picture shown while the other player lives");
        }
        // Only a newly shown picture needs a living owner: a winner may still run into walls and
        // drop to 0 with the picture up.
        if (!before && now && own <= 0) {
            Fail("a winner picture shown for a player who was gone");
        }
        // When both players are gone there is no survivor, so a tick that takes both may leave no
        // picture at all.
        if (!now && other <= 0 && own > 0) {
            Fail("the survivor's picture is missing");
        }
    }

    void Remember() {
        blue_ = match_.Blue;
        red_ = match_.Red;
        blueWins_ = platform_.blueWins;
        redWins_ = platform_.redWins;
    }

    // Keeps the first failure only, as later ones may just follow from it. A failure after a key
    // carries the number of the last finished tick, because only AfterTick sets tick_.
    void Fail(const char* what) {
        if (failure_.empty()) {
            std::ostringstream text;
            text << "tick " << tick_ << ": " << what << "\n  Blue ";
            PrintTo(match_.Blue, &text);
            text << "\n  Red  ";
            PrintTo(match_.Red, &text);
            text << "\n  BlueWins " << platform_.blueWins << " RedWins " << platform_.redWins;
            failure_ = text.str();
        }
    }

    const Match& match_;
    const FakePlatform& platform_;
    Player blue_, red_;
    bool blueWins_ = false, redWins_ = false;
    long tick_ = 0;
    std::string failure_;
};

KeyCode RandomKey(std::mt19937& rng) {
    static constexpr KeyCode steering[] = {key::Up, key::Down, key::Left, key::Right,
                                           key::W,  key::S,    key::A,    key::D};
    static constexpr KeyCode others[] = {0, 'Q', 'w', 32, 65535};
    // Of 1000 picks, 900 steer, 90 take one of the five other codes (18 picks each) and 10 give a
    // random code.
    const unsigned pick = rng() % 1000;
    if (pick < 900) {
        return steering[pick % 8];
    }
    if (pick < 990) {
        return others[pick % 5];
    }
    return static_cast<KeyCode>(rng());  // anything, now and then Enter too
}

float RandomHalfSteps(std::mt19937& rng, int largest) {
    // The cast to int comes before the subtraction, which would otherwise wrap in unsigned
    // arithmetic. With largest 30 a remainder of 7 becomes -23 and then -11.5; the range is -15 to
    // 15.
    return static_cast<float>(static_cast<int>(rng() % (2 * largest + 1)) - largest) * 0.5F;
}

TEST(Soak, AMillionTicksOfRandomPlayKeepTheRules) {
    FakePlatform platform;
    platform.record = false;
    Match match(platform);
    // A fixed seed repeats the same run every time. Adding, removing or reordering a draw changes
    // everything that follows it.
    std::mt19937 rng(20250101);
    Stats stats;
    platform.onCue = [&](Cue cue) { (cue == Cue::Wall ? stats.wallHits : stats.crashes) += 1; };
    const auto refill = [&] {
        // A new game draws four numbers, and drawing from an empty queue fails the test. Any key
        // may start a game, so the queue is filled before each one.
        while (platform.randoms.size() < 4) {
            platform.randoms.push_back(Unit(rng));
        }
    };
    refill();
    match.Load();
    Checker checker(match, platform);
    long quietUntil = 0;  // keys held back while a locked pair runs

    for (long tick = 1; tick <= kTicks && checker.failure().empty(); ++tick) {
        if (rng() % 3000 == 0) {
            // Both blocks in one place with one speed: they stay together from wall to wall.
            const float x = 1 + Unit(rng) * 414;
            const float y = 21 + Unit(rng) * 346;
            // Half steps from -15 to 15 keep the forced speeds within the grid and the limit that
            // AfterTick checks.
            const float speedX = RandomHalfSteps(rng, 30);
            const float speedY = RandomHalfSteps(rng, 30);
            match.Blue = Player{x, y, speedX, speedY, match.Blue.Health};
            match.Red = Player{x, y, speedX, speedY, match.Red.Health};
            // The phase lasts 100 to 2099 ticks, this one included.
            quietUntil = tick + 100 + static_cast<long>(rng() % 2000);
            ++stats.lockedPhases;
            checker.AfterForcing();
        }
        if (rng() % 40000 == 0) {
            // As deep as a long locked run would take a player, to reach the floor often.
            Player& player = rng() % 2 == 0 ? match.Blue : match.Red;
            // At most 59 above INT16_MIN, so three wall hits of 20 reach the floor. From 200 it
            // would take 1649 hits within one game.
            const auto deep = static_cast<std::int16_t>(INT16_MIN + static_cast<int>(rng() % 60));
            if (deep < player.Health) {
                player.Health = deep;
            }
            // Without a fresh snapshot the next check would take the forced drop for a loss caused
            // by a key or a tick.
            checker.AfterForcing();
        }
        const bool locked = tick < quietUntil;
        // A key could part the pair, if only by starting a new game, which draws a separate place
        // for each block.
        if (!locked) {
            const int presses = static_cast<int>(rng() % 8) - 3;  // none in half the ticks
            for (int press = 0; press < presses; ++press) {
                refill();
                const bool decided = match.Blue.Health <= 0 || match.Red.Health <= 0;
                const int randomized = platform.randomizeCount;
                // Unlocked ticks average 1.25 presses, so this brings an Enter about once in 2400
                // of them, beside the rare ones from RandomKey.
                const KeyCode code = rng() % 3000 == 0 ? key::Return : RandomKey(rng);
                match.KeyDown(code);
                stats.games += platform.randomizeCount - randomized;
                checker.AfterKey(code, decided, randomized);
            }
        }
        // Read before the tick, so that a picture counts once, in the tick it appears, and not for
        // as long as it stays up.
        const bool shownBefore = platform.blueWins || platform.redWins;
        const int hides = platform.hideCount;
        match.Tick();
        checker.AfterTick(tick, hides);
        stats.pictures += !shownBefore && (platform.blueWins || platform.redWins);
        stats.floorTicks += match.Blue.Health == INT16_MIN || match.Red.Health == INT16_MIN;
        // Exact float equality is intended: both blocks start with identical values and should go
        // through identical arithmetic.
        if (locked &&
            !(match.Blue.X == match.Red.X && match.Blue.Y == match.Red.Y &&
              match.Blue.SpeedX == match.Red.SpeedX && match.Blue.SpeedY == match.Red.SpeedY)) {
            ADD_FAILURE() << "tick " << tick << ": a locked pair parted without a key";
            break;
        }
    }
    // Leaves the test at once on a broken rule, since a run cut short could also miss the counts
    // below.
    ASSERT_EQ(checker.failure(), "");
    // Every kind of event must have happened, or the soak proved little.
    EXPECT_GT(stats.games, 10);
    EXPECT_GT(stats.pictures, 10);
    EXPECT_GT(stats.floorTicks, 0);
    EXPECT_GT(stats.crashes, 1000);
    std::printf(
        "soaked %ld ticks: %ld games, %ld winner pictures, %ld wall hits, %ld crashes, "
        "%ld locked phases, %ld ticks with a player at the lowest health\n",
        kTicks, stats.games, stats.pictures, stats.wallHits, stats.crashes, stats.lockedPhases,
        stats.floorTicks);
}

}  // namespace
}  // namespace vandrel::test
