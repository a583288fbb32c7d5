#pragma once

#include <gtest/gtest.h>

#include <concepts>
#include <ostream>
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

// A row of a parameter table prints as its name, in a failure's "where GetParam() = ..." as in
// the test's own name, in place of a dump of its bytes. In the unnamed namespace, as the rows of
// each test file are, so that the lookup gtest makes by argument finds it.
namespace {

template <typename Case>
requires std::convertible_to<decltype(Case::name), const char*>
void PrintTo(const Case& row, std::ostream* out) {
    *out << row.name;
}

}  // namespace

}  // namespace vandrel::test
