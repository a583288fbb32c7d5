#include "engine/match.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace vandrel {

namespace {

// Start places come out of one rounding: r * size - 18 is formed exactly, then stored. Going
// through double is not enough, its rounding and the one to float can land differently; nor is
// every C library's fmaf, since MinGW's rounds through double too. So the sum is kept exact as a
// double and its error (Knuth's two-sum; the product of two floats is exact in double), and the
// double is rounded to odd, after which the rounding to float is the one of the exact value.
float StartPlace(float r, float size) {
    const double product = static_cast<double>(r) * size;
    const double addend = -BlockSize;
    const double sum = product + addend;
    const double addendPart = sum - product;
    const double error = (product - (sum - addendPart)) + (addend - addendPart);
    std::uint64_t bits = 0;
    std::memcpy(&bits, &sum, sizeof bits);  // std::bit_cast, where every target's library has it
    const bool even = (bits & 1) == 0;
    const double toward = error > 0 ? std::numeric_limits<double>::infinity()
                                    : -std::numeric_limits<double>::infinity();
    const double odd = error != 0 && even ? std::nextafter(sum, toward) : sum;
    return static_cast<float>(odd);
}

void MoveAxis(float& position, float& speed) {
    position += speed;  // the speed as it stood before this tick's braking
    if (speed > 0) {
        speed -= Friction;
    }
    if (speed < 0) {  // tests what the line above left
        speed += Friction;
    }
    // Cut only after the move: a block can travel further than the limit in one tick.
    if (speed < -SpeedLimit) {
        speed = -SpeedLimit;
    } else if (speed > SpeedLimit) {
        speed = SpeedLimit;
    }
}

// Health is 16 bits; it stops at the lowest value instead of wrapping round to a live player.
std::int16_t Damaged(std::int16_t health) {
    const int lowered = health - WallDamage;
    return static_cast<std::int16_t>(lowered < LowestHealth ? LowestHealth : lowered);
}

// One axis of the contact test, with each sum rounded to single precision.
bool Overlaps(float blue, float red) {
    const float blueEnd = blue + BlockSize;
    const float redEnd = red + BlockSize;
    return (redEnd >= blue && blue >= red) || (blueEnd >= red && redEnd >= blueEnd);
}

void Push(Player& player, Direction direction) {
    switch (direction) {
        case Direction::Up: player.SpeedY -= KeyImpulse; break;
        case Direction::Down: player.SpeedY += KeyImpulse; break;
        case Direction::Left: player.SpeedX -= KeyImpulse; break;
        case Direction::Right: player.SpeedX += KeyImpulse; break;
    }
}

}  // namespace

void Match::Load() {
    platform_.SetTimerInterval(static_cast<int>(1000.0 / TickRate));
    NewGame();
}

void Match::NewGame() {
    Blue.Health = StartHealth;
    Red.Health = StartHealth;
    platform_.Randomize();
    // Each draw reads the playfield afresh, in this order: draw first, then the size.
    float r = platform_.Rnd();
    Blue.X = StartPlace(r, platform_.ScaleWidth());
    r = platform_.Rnd();
    Blue.Y = StartPlace(r, platform_.ScaleHeight());
    r = platform_.Rnd();
    Red.X = StartPlace(r, platform_.ScaleWidth());
    r = platform_.Rnd();
    Red.Y = StartPlace(r, platform_.ScaleHeight());
    platform_.SetVisible(Picture::RedWins, false);
    platform_.SetVisible(Picture::BlueWins, false);
}

void Match::Tick() {
    CheckWalls();
    CheckCollision();
    CheckWinner();
    MovePlayer(Blue);
    MovePlayer(Red);
}

void Match::KeyDown(KeyCode code) {
    for (const SteeringKey& steering : SteeringKeys) {
        Player& player = steering.seat == Seat::Blue ? Blue : Red;
        if (steering.code == code && player.Health > 0) {
            Push(player, steering.direction);
        }
    }
    if ((Blue.Health <= 0 || Red.Health <= 0) && code == key::Return) {
        NewGame();
    }
}

void Match::CheckWalls() {
    CheckWallsOf(Blue, BlueTag);
    CheckWallsOf(Red, RedTag);
}

// Only the first wall that matches is handled this tick: a block beyond a corner is charged
// for the side wall now and for the other wall at a later tick, if it is still beyond it.
void Match::CheckWallsOf(Player& player, float tag) {
    const float right = platform_.ScaleWidth() - BlockSize;
    if (player.X >= right) {
        player.SpeedX *= ReboundFactor;
        player.X = right - 1;
        HitWall(tag);
        return;
    }
    if (player.X <= 0) {
        player.SpeedX *= ReboundFactor;
        player.X = 1;
        HitWall(tag);
        return;
    }
    const float bottom = platform_.ScaleHeight() - BlockSize;
    if (player.Y >= bottom) {
        player.SpeedY *= ReboundFactor;
        player.Y = bottom - 1;
        HitWall(tag);
        return;
    }
    if (player.Y <= StripHeight) {
        player.SpeedY *= ReboundFactor;
        player.Y = StripHeight + 1;
        HitWall(tag);
    }
}

void Match::HitWall(float tag) {
    if (tag == BlueTag) {
        Blue.Health = Damaged(Blue.Health);
    }
    if (tag == RedTag) {
        Red.Health = Damaged(Red.Health);
    }
    platform_.PlayCue(Cue::Wall);
}

void Match::CheckCollision() {
    if (!Overlaps(Blue.Y, Red.Y) || !Overlaps(Blue.X, Red.X)) {
        return;
    }
    const Player blue = Blue;
    const Player red = Red;
    Blue.SpeedX = CrashFactor * red.SpeedX;
    Red.SpeedX = CrashFactor * blue.SpeedX;
    Blue.SpeedY = CrashFactor * red.SpeedY;
    Red.SpeedY = CrashFactor * blue.SpeedY;
    platform_.PlayCue(Cue::Crash);
}

void Match::CheckWinner() {
    if (Blue.Health <= 0 && Red.Health > 0) {
        platform_.SetVisible(Picture::RedWins, true);
    }
    if (Red.Health <= 0 && Blue.Health > 0) {
        platform_.SetVisible(Picture::BlueWins, true);
    }
}

void Match::MovePlayer(Player& player) {
    MoveAxis(player.X, player.SpeedX);
    MoveAxis(player.Y, player.SpeedY);
}

}  // namespace vandrel
