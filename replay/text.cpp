/*
 * Splits script lines into words, reads words as numbers and makes text fit to quote in messages.
 * Both floating-point readers go through ParseNumber, which adds the rules for signs, range and
 * non-finite values to ReadNumber, and ParseWhole builds on ParseDouble. A refused word is thrown
 * as a ScriptError that quotes it through Excerpt.
 */
#include "replay/text.h"

#include <cmath>

#include "replay/number_text.h"

namespace vandrel::replay {

namespace {

template <typename T>
T ParseNumber(std::string_view word, NonFinite nonFinite) {
    std::string_view digits = word;
    // from_chars accepts a minus but no plus, so one plus is dropped here. "+-5" keeps its plus
    // and is refused, instead of being read as -5.
    if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-') {
        digits.remove_prefix(1);
    }
    T value{};
    switch (ReadNumber(digits, value)) {
        case Reading::NotANumber: throw ScriptError("not a number: " + Excerpt(word));
        case Reading::OutOfRange:
            // Too small rounds to zero or a subnormal, as the number means; too large has no value.
            if (!std::isfinite(value)) {
                throw ScriptError("number out of range: " + Excerpt(word));
            }
            return value;
        case Reading::Number: break;
    }
    // The spelling is compared on word, not digits, so "+inf" is refused even where non-finite
    // values are accepted.
    if (!std::isfinite(value)) {
        // Only the spelled-out forms, as the driver prints them; "infinity" and "nan(...)" are
        // not among them.
        const bool printed = word == "inf" || word == "-inf" || word == "nan" || word == "-nan";
        if (nonFinite == NonFinite::Refused || !printed) {
            throw ScriptError("not a number: " + Excerpt(word));
        }
    }
    return value;
}

}  // namespace

std::string Excerpt(std::string_view text, std::size_t limit) {
    static constexpr char Hex[] = "0123456789abcdef";
    std::string out;
    std::size_t shown = 0;
    for (const char c : text) {
        // The limit counts characters read, not written, so escapes can make the result longer.
        // Text of exactly the limit ends the loop first and gets no dots.
        if (shown == limit) {
            out += "...";
            break;
        }
        ++shown;
        // Plain char may be signed; a negative value would index outside Hex.
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\t') {
            out += "\\t";
        } else if (byte == '\r') {
            out += "\\r";
        } else if (byte == '\0') {
            out += "\\0";
        } else if (byte == '\\') {
            out += "\\\\";
        } else if (byte < 0x20 || byte >= 0x7f) {
            out += "\\x";
            out += Hex[byte >> 4];
            out += Hex[byte & 0xf];
        } else {
            out += c;
        }
    }
    return out;
}

// The views point into the line's characters, which must outlive them. Runs of blanks yield no
// empty words, which ParseLine relies on when it takes front() of the first.
std::vector<std::string_view> SplitWords(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (i < line.size()) {
        while (i < line.size() && blank(line[i])) {
            ++i;
        }
        const std::size_t start = i;
        while (i < line.size() && !blank(line[i])) {
            ++i;
        }
        if (i > start) {
            words.push_back(line.substr(start, i - start));
        }
    }
    return words;
}

float ParseFloat(std::string_view word, NonFinite nonFinite) {
    return ParseNumber<float>(word, nonFinite);
}

double ParseDouble(std::string_view word) {
    return ParseNumber<double>(word, NonFinite::Refused);
}

// Reading through a double accepts "1e3" as 1000 and refuses "2.5". Bounds should stay within
// 2^53, up to which a double holds whole numbers exactly.
long long ParseWhole(std::string_view word, long long lowest, long long highest) {
    const double value = ParseDouble(word);
    if (value != std::floor(value)) {
        throw ScriptError("not a whole number: " + Excerpt(word));
    }
    // Comes before the cast, since converting a double outside the range of long long is
    // undefined.
    if (value < static_cast<double>(lowest) || value > static_cast<double>(highest)) {
        throw ScriptError("number out of range: " + Excerpt(word));
    }
    return static_cast<long long>(value);
}

}  // namespace vandrel::replay
