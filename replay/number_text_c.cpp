// Floating-point text through the C library, for C++ libraries whose <charconv> has no floating
// point: the same texts as std::from_chars and std::to_chars. It relies on strtof, strtod and
// printf's %e being exact, as C requires of them for these few digits and glibc and musl are.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <type_traits>

#include "replay/number_text.h"
#include "replay/text.h"

namespace vandrel::replay {

namespace {

// Nine digits always read back as the same float.
constexpr int MostFloatDigits = 9;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SpelledAs(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (Lower(text[i]) != lower[i]) {
            return false;
        }
    }
    return true;
}

// "nan", or "nan(" letters, digits and underscores ")", in any case.
bool SpelledNan(std::string_view text) {
    if (text.size() < 3 || !SpelledAs(text.substr(0, 3), "nan")) {
        return false;
    }
    const std::string_view rest = text.substr(3);
    if (rest.empty()) {
        return true;
    }
    if (rest.size() < 2 || rest.front() != '(' || rest.back() != ')') {
        return false;
    }
    for (const char c : rest.substr(1, rest.size() - 2)) {
        if (!IsDigit(c) && !(Lower(c) >= 'a' && Lower(c) <= 'z') && c != '_') {
            return false;
        }
    }
    return true;
}

// Digits with an optional point and exponent, unsigned: what from_chars takes of strtod's input
// (it takes no spaces, no plus and no hexadecimal).
bool Decimal(std::string_view text) {
    std::size_t i = 0;
    std::size_t digits = 0;
    const auto skipDigits = [&] {
        std::size_t count = 0;
        for (; i < text.size() && IsDigit(text[i]); ++i) {
            ++count;
        }
        return count;
    };
    digits += skipDigits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        digits += skipDigits();
    }
    if (digits == 0) {
        return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        if (skipDigits() == 0) {
            return false;
        }
    }
    return i == text.size();
}

template <typename T>
Reading Read(std::string_view text, T& value) {
    const bool negative = !text.empty() && text.front() == '-';
    const std::string_view unsigned_text = negative ? text.substr(1) : text;
    if (SpelledAs(unsigned_text, "inf") || SpelledAs(unsigned_text, "infinity")) {
        value = negative ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity();
        return Reading::Number;
    }
    if (SpelledNan(unsigned_text)) {
        value = std::copysign(std::numeric_limits<T>::quiet_NaN(), negative ? T(-1) : T(1));
        return Reading::Number;
    }
    if (!Decimal(unsigned_text)) {
        return Reading::NotANumber;
    }
    const std::string copy(text);
    errno = 0;
    value = std::is_same_v<T, float> ? std::strtof(copy.c_str(), nullptr)
                                     : std::strtod(copy.c_str(), nullptr);
    return errno == ERANGE ? Reading::OutOfRange : Reading::Number;
}

// A positive float as significant digits, without trailing zeros, and the power of ten of the
// first: 0.0125 is {"125", -2}.
struct Digits {
    std::string digits;
    int exponent = 0;
};

// mantissa, a whole number, times ten to the exponent, as text that strtof reads.
std::string Scientific(std::uint64_t mantissa, int exponent) {
    return std::to_string(mantissa) + "e" + std::to_string(exponent);
}

std::uint64_t PowerOfTen(int count) {
    std::uint64_t power = 1;
    for (int i = 0; i < count; ++i) {
        power *= 10;
    }
    return power;
}

// mantissa, a whole number, times ten to lastExponent.
Digits FromMantissa(std::uint64_t mantissa, int lastExponent) {
    std::string digits = std::to_string(mantissa);
    const int first = lastExponent + static_cast<int>(digits.size()) - 1;
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
    }
    return {digits, first};
}

// The fewest digits that read back as value, the nearest to it among those: printf's %e gives
// the nearest decimal of each length. Only where value is a power of two, whose gap below is
// half the gap above, can that nearest one miss while its neighbour across value reads back.
Digits Shortest(float value) {
    for (int count = 1;; ++count) {
        char text[48];
        std::snprintf(text, sizeof text, "%.*e", count - 1, static_cast<double>(value));
        const std::string_view written(text);
        const std::size_t e = written.find('e');
        std::string mantissaDigits;
        for (const char c : written.substr(0, e)) {
            if (IsDigit(c)) {
                mantissaDigits += c;
            }
        }
        const std::uint64_t mantissa = std::stoull(mantissaDigits);
        const int lastExponent = std::stoi(std::string(written.substr(e + 1))) - (count - 1);
        if (count == MostFloatDigits || std::strtof(text, nullptr) == value) {
            return FromMantissa(mantissa, lastExponent);
        }
        const bool below = std::strtod(text, nullptr) < static_cast<double>(value);
        std::uint64_t neighbour = below ? mantissa + 1 : mantissa - 1;
        int neighbourExponent = lastExponent;
        if (neighbour == PowerOfTen(count)) {
            neighbour /= 10;
            ++neighbourExponent;
        }
        if (std::strtof(Scientific(neighbour, neighbourExponent).c_str(), nullptr) == value) {
            return FromMantissa(neighbour, neighbourExponent);
        }
    }
}

// Fixed or with an exponent, whichever is shorter; fixed when both are as long. A whole number
// written fixed has all its digits anyway, so they are its own, not the shortest ones and zeros.
std::string Layout(float value, const Digits& d) {
    const int count = static_cast<int>(d.digits.size());
    std::string scientific = d.digits.substr(0, 1);
    if (count > 1) {
        scientific += '.';
        scientific += d.digits.substr(1);
    }
    const int size = std::abs(d.exponent);
    scientific += d.exponent < 0 ? "e-" : "e+";
    if (size < 10) {
        scientific += '0';  // two digits at least, as printf writes them
    }
    scientific += std::to_string(size);

    std::string fixed;
    if (d.exponent >= count - 1) {
        char whole[48];
        std::snprintf(whole, sizeof whole, "%.0f", static_cast<double>(value));
        fixed = whole;
    } else if (d.exponent >= 0) {
        const auto point = static_cast<std::size_t>(d.exponent + 1);
        fixed = d.digits.substr(0, point) + "." + d.digits.substr(point);
    } else {
        fixed = "0.";
        fixed.append(static_cast<std::size_t>(-d.exponent - 1), '0');
        fixed += d.digits;
    }
    return fixed.size() <= scientific.size() ? fixed : scientific;
}

}  // namespace

Reading ReadNumber(std::string_view text, float& value) {
    return Read(text, value);
}

Reading ReadNumber(std::string_view text, double& value) {
    return Read(text, value);
}

void AppendFloat(std::string& out, float value) {
    if (std::signbit(value)) {
        out += '-';
    }
    if (std::isnan(value)) {
        out += "nan";
    } else if (std::isinf(value)) {
        out += "inf";
    } else if (value == 0) {
        out += '0';
    } else {
        out += Layout(std::fabs(value), Shortest(std::fabs(value)));
    }
}

}  // namespace vandrel::replay
