#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/match.h"
#include "tests/engine/fake_platform.h"

namespace vandrel::test {

// Recorded calls or cues, compared as a whole.
using Lines = std::vector<std::string>;

// A match on the fake platform at the design size, both players alive and at rest far apart
// (Blue left, Red right, both well clear of every wall), nothing recorded yet.
class MatchTest : public ::testing::Test {
  protected:
    MatchTest() {
        match.Blue = Block(100, 100);
        match.Red = Block(300, 300);
    }

    static Player Block(float x, float y, float speedX = 0, float speedY = 0,
                        std::int16_t health = 200) {
        return Player{.X = x, .Y = y, .SpeedX = speedX, .SpeedY = speedY, .Health = health};
    }

    FakePlatform platform;
    Match match{platform};
};

}  // namespace vandrel::test
