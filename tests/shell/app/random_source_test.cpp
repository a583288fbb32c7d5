/*
 * Checks how random 32-bit words become floats from 0 up to but not including 1, and how a source
 * is seeded. The mapping is tested first at its edges and then over a long seeded run, and the
 * last tests compare short runs of draws after seeding or randomizing.
 */
#include "shell/app/random_source.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>

namespace vandrel {
namespace {

TEST(RandomSource, ToUnitCoversZeroUpToJustBelowOne) {
    static_assert(RandomSource::ToUnit(0) == 0.0F);
    static_assert(RandomSource::ToUnit(0xFFFFFFFFU) < 1.0F);
    // The largest value is the float just below 1, so nothing is lost at the top either.
    EXPECT_EQ(RandomSource::ToUnit(0xFFFFFFFFU), std::nextafter(1.0F, 0.0F));
    EXPECT_EQ(RandomSource::ToUnit(0x80000000U), 0.5F);
    // 0xFF and 0x100 are the two sides of the first step: the low eight bits alone give 0, which
    // leaves 24 bits, as many as a float's significand holds.
    EXPECT_EQ(RandomSource::ToUnit(0x000000FFU), 0.0F);
    EXPECT_GT(RandomSource::ToUnit(0x00000100U), 0.0F);
}

TEST(RandomSource, DrawsStayInTheUnitIntervalAndSpreadEvenly) {
    RandomSource random;
    random.Seed(20240611);
    std::array<int, 10> buckets{};
    constexpr int Draws = 1'000'000;
    for (int i = 0; i < Draws; ++i) {
        const float value = random.Next();
        ASSERT_GE(value, 0.0F);
        ASSERT_LT(value, 1.0F);
        // The range check must come first: a value of 1 would index bucket 10, past the end.
        ++buckets[static_cast<std::size_t>(value * 10)];
    }
    // A fixed seed, so this is a check of the mapping, not a test that can fail by chance.
    for (const int count : buckets) {
        EXPECT_NEAR(count, Draws / 10, Draws / 100);
    }

    random.Randomize();
    for (int i = 0; i < 100'000; ++i) {
        const float value = random.Next();
        ASSERT_GE(value, 0.0F);
        ASSERT_LT(value, 1.0F);
    }
}

// Draws from the caller's source and moves it on, so a second call without reseeding continues the
// stream.
std::array<float, 16> Stream(RandomSource& random) {
    std::array<float, 16> values{};
    for (float& v : values) {
        v = random.Next();
    }
    return values;
}

TEST(RandomSource, RandomizeTwiceGivesDifferentStreams) {
    RandomSource random;
    random.Randomize();
    const auto first = Stream(random);
    random.Randomize();
    const auto second = Stream(random);
    EXPECT_NE(first, second);
}

TEST(RandomSource, SeedGivesAReproducibleStream) {
    RandomSource a;
    RandomSource b;
    a.Seed(42);
    // Randomized first, so that the match with a shows that Seed replaces the earlier state.
    b.Randomize();
    b.Seed(42);
    const auto fromA = Stream(a);
    EXPECT_EQ(fromA, Stream(b));
    a.Seed(42);
    EXPECT_EQ(fromA, Stream(a));
    a.Seed(43);
    EXPECT_NE(fromA, Stream(a));
}

}  // namespace
}  // namespace vandrel
