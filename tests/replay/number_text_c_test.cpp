// The C library's numbers, which builds whose <charconv> has no floating point use, against
// <charconv> itself: the same texts read as the same values, and every float is written as
// std::to_chars writes it.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "replay/number_text.h"
#include "replay/text.h"

namespace vandrel::replay {
namespace {

// Written in the shortest digits that read back as the same float, in whichever of fixed and
// scientific form is shorter: 100 gives "100", 1e5 gives "1e+05". Such texts fit well within 32
// characters, so the error code is not looked at.
std::string ToChars(float value) {
    char buffer[32];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

std::string Written(float value) {
    std::string out;
    AppendFloat(out, value);
    return out;
}

float FromBits(std::uint32_t bits) {
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Comparing bits tells -0 from 0, which == calls equal, and lets a NaN match itself, which ==
// never does.
std::uint32_t Bits(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

TEST(NumberTextC, WritesEveryFloatAsToCharsDoes) {
    std::vector<float> values = {0.0F,
                                 -0.0F,
                                 0.1F,
                                 1e5F,
                                 1e10F,
                                 100.0F,
                                 123456790.0F,
                                 1.0F / 3,
                                 -2.5F,
                                 std::numeric_limits<float>::max(),
                                 std::numeric_limits<float>::min(),
                                 std::numeric_limits<float>::denorm_min(),
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN(),
                                 -std::numeric_limits<float>::quiet_NaN()};
    // Powers of two, whose gap below is half the gap above, and their neighbours.
    for (int exponent = -149; exponent <= 127; ++exponent) {
        // From the smallest subnormal, 2^-149, to the largest finite power of two, 2^127, so ldexp
        // neither rounds nor overflows. At the low end the neighbour below is 0.
        const float power = std::ldexp(1.0F, exponent);
        values.insert(values.end(),
                      {power, std::nextafter(power, 0.0F),
                       std::nextafter(power, std::numeric_limits<float>::infinity())});
    }
    std::mt19937 random(22);
    for (int i = 0; i < 200000; ++i) {
        // Random bits rather than random values spread the floats over all exponents and both
        // signs. About one in 256 has its exponent bits all set and so is an infinity or a NaN.
        values.push_back(FromBits(static_cast<std::uint32_t>(random())));
    }
    for (const float value : values) {
        ASSERT_EQ(Written(value), ToChars(value)) << "bits " << std::hex << Bits(value);
    }
}

// The value counts only when the reading is not NotANumber; otherwise it is a plain 0.
struct Read {
    Reading reading;
    float value;
};

// The reference for ReadNumber: the whole text must be a number, and a number out of range still
// gets a value.
Read ByCharconv(const std::string& text) {
    float value = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // from_chars stops at the first character it cannot use, so "1 " and "1e" both yield 1 with a
    // rest left over and are refused here. For "" the end is reached at once, and only the error
    // refuses it.
    if (end != text.data() + text.size() ||
        (error != std::errc() && error != std::errc::result_out_of_range)) {
        return {Reading::NotANumber, 0};
    }
    // from_chars leaves the value untouched when the result is out of range, so strtof supplies
    // it: infinity for "1e39", zero for "1e-50".
    if (error == std::errc::result_out_of_range) {
        return {Reading::OutOfRange, std::strtof(text.c_str(), nullptr)};
    }
    return {Reading::Number, value};
}

TEST(NumberTextC, ReadsWhatFromCharsReads) {
    // Among these are both edges of the range: "3.4028235e38" rounds to the largest float, while
    // "3.40282357e38" lies just past the midpoint to 2^128 and overflows. "7e-46" is just under
    // half the smallest subnormal and rounds to zero.
    std::vector<std::string> texts = {"1",
                                      "-1",
                                      "+1",
                                      " 1",
                                      "1 ",
                                      "0x10",
                                      "1e",
                                      "1e+",
                                      "1e5",
                                      "1E-5",
                                      ".5",
                                      "5.",
                                      ".",
                                      "-",
                                      "",
                                      "-.",
                                      "--1",
                                      "1.2.3",
                                      "inf",
                                      "-inf",
                                      "INF",
                                      "Inf",
                                      "infinity",
                                      "infin",
                                      "nan",
                                      "-nan",
                                      "NaN",
                                      "nan(12_a)",
                                      "nan(",
                                      "nan()",
                                      "nan(-)",
                                      "1e39",
                                      "-1e39",
                                      "1e-50",
                                      "1e-39",
                                      "1e-45",
                                      "7e-46",
                                      "3.4028235e38",
                                      "3.4028236e38",
                                      "3.40282357e38",
                                      "0.1",
                                      "00012.5000",
                                      "1e0000000000000000000005"};
    std::mt19937 random(22);
    for (int i = 0; i < 20000; ++i) {
        const float value = FromBits(static_cast<std::uint32_t>(random()));
        char text[48];
        // The precision cycles through 1 to 9 significant digits; nine are enough to name every
        // float exactly. Fewer can round a value near the top out of range, as the largest float
        // at four digits becomes "3.403e+38".
        std::snprintf(text, sizeof text, "%.*g", 1 + i % 9, static_cast<double>(value));
        texts.emplace_back(text);
    }
    for (const std::string& text : texts) {
        const Read expected = ByCharconv(text);
        float value = 0;
        const Reading reading = ReadNumber(text, value);
        // Beyond the range both give what strtof gives; which of them says so of a subnormal
        // differs among C libraries, and the scripts take the value either way.
        const bool subnormal = std::fpclassify(expected.value) == FP_SUBNORMAL ||
                               (expected.value == 0 && expected.reading != Reading::NotANumber);
        // A refused text also has the value 0 but is kept out of the lenient branch, so refusals
        // must match exactly. So must an overflow such as "1e39", whose value is infinite.
        if (!subnormal) {
            EXPECT_EQ(reading, expected.reading) << '"' << text << '"';
        } else {
            EXPECT_NE(reading, Reading::NotANumber) << '"' << text << '"';
        }
        // After a refused text, what is left in value is not compared.
        if (expected.reading != Reading::NotANumber) {
            EXPECT_EQ(Bits(value), Bits(expected.value)) << '"' << text << '"';
        }
    }
}

}  // namespace
}  // namespace vandrel::replay
