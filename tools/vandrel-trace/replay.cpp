/*
 * Replays a match from a text script and writes a state line after each tick. Replay reads a line,
 * SplitWords cuts it into words, and a single Session runs the command, so each line builds on the
 * state left by those before it. The session holds the platform that its match is built on:
 * commands put the playfield size and random numbers there, and PrintState reads the wins and cues
 * back. Bad input throws ScriptError, which Replay turns into a message with the line number.
 */
#include "tools/vandrel-trace/replay.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/match.h"
#include "tools/vandrel-trace/script_platform.h"

namespace vandrel::trace {

namespace {

class ScriptError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The words are views into the line and die with it, so they must be used before the next line is
// read. '\r' counts as blank, which lets scripts with Windows line ends through: "key  65\r" gives
// "key" and "65". A blank line gives no words.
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

// A decimal number, read straight into T so that a float keeps the script's own rounding.
template <typename T>
T ParseNumber(std::string_view word) {
    std::string_view digits = word;
    // from_chars takes no leading plus, so one is dropped here. "+-5" keeps its plus and is
    // refused further down, as is a plus alone.
    if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-') {
        digits.remove_prefix(1);
    }
    T value{};
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                              std::chars_format::general);
    // On this error from_chars leaves value untouched, so strtof or strtod decides, working on a
    // copy because they need a terminated string. As a float, "1e-50" becomes 0, while "1e50"
    // becomes infinite and is refused.
    if (error == std::errc::result_out_of_range && end == digits.data() + digits.size()) {
        // Too small rounds to zero or a subnormal, as the number means; too large has no value.
        const std::string copy(digits);
        const T rounded = std::is_same_v<T, float> ? std::strtof(copy.c_str(), nullptr)
                                                   : std::strtod(copy.c_str(), nullptr);
        if (!std::isfinite(rounded)) {
            throw ScriptError("number out of range: " + std::string(word));
        }
        return rounded;
    }
    // Three ways to fail: no number at all, text left over as in "12x", and "inf" or "nan", which
    // from_chars accepts.
    if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value)) {
        throw ScriptError("not a number: " + std::string(word));
    }
    return value;
}

// Goes through double, so "1e3" is accepted as 1000. The bounds its callers pass fit in 32 bits,
// which a double holds exactly; bounds beyond 2^53 would make the comparisons inexact.
long long ParseWhole(std::string_view word, long long lowest, long long highest) {
    const double value = ParseNumber<double>(word);
    if (value != std::floor(value)) {
        throw ScriptError("not a whole number: " + std::string(word));
    }
    if (value < static_cast<double>(lowest) || value > static_cast<double>(highest)) {
        throw ScriptError("number out of range: " + std::string(word));
    }
    return static_cast<long long>(value);
}

// words[0] is the command itself, hence the one extra.
void ExpectArguments(const std::vector<std::string_view>& words, std::size_t count) {
    if (words.size() != count + 1) {
        throw ScriptError(std::string(words[0]) + " takes " + std::to_string(count) +
                          (count == 1 ? " argument" : " arguments"));
    }
}

// to_chars without a precision writes the shortest text that reads back as the same float, so
// states can be compared exactly: 0.1f prints as 0.1. It adds no terminator, so the length comes
// from result.ptr.
void PrintFloat(std::ostream& out, float value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.write(buffer, result.ptr - buffer);
}

// Ends with a blank, so that the next player or the win flags can follow directly.
void PrintPlayer(std::ostream& out, const Player& player) {
    for (const float value : {player.X, player.Y, player.SpeedX, player.SpeedY}) {
        PrintFloat(out, value);
        out << ' ';
    }
    out << player.Health << ' ';
}

class Session {
  public:
    void Run(const std::vector<std::string_view>& words, std::ostream& out);

  private:
    void PrintState(std::ostream& out);
    Player ParsePlayer(const std::vector<std::string_view>& words) const;

    ScriptPlatform platform_;
    // Must stay below platform_: members are built in the order of declaration, and the match is
    // given the platform when it is built.
    Match match_{platform_};
    long long ticks_ = 0;
};

// Takes the whole "set" line, so the numbers start at words[2], after the side. Run has checked
// the side already.
Player Session::ParsePlayer(const std::vector<std::string_view>& words) const {
    ExpectArguments(words, 6);
    Player player;
    player.X = ParseNumber<float>(words[2]);
    player.Y = ParseNumber<float>(words[3]);
    player.SpeedX = ParseNumber<float>(words[4]);
    player.SpeedY = ParseNumber<float>(words[5]);
    player.Health = static_cast<std::int16_t>(ParseWhole(words[6], INT16_MIN, INT16_MAX));
    return player;
}

// Needs at least one word; Replay skips lines that have none.
void Session::Run(const std::vector<std::string_view>& words, std::ostream& out) {
    const std::string_view command = words[0];
    if (command == "size") {
        ExpectArguments(words, 2);
        const float width = ParseNumber<float>(words[1]);
        const float height = ParseNumber<float>(words[2]);
        if (width <= 0 || height <= 0) {
            throw ScriptError("the playfield size must be above 0");
        }
        platform_.width = width;
        platform_.height = height;
    } else if (command == "rnd") {
        for (std::size_t i = 1; i < words.size(); ++i) {
            const float r = ParseNumber<float>(words[i]);
            if (!(r >= 0 && r < 1)) {
                throw ScriptError("random number out of range [0, 1): " + std::string(words[i]));
            }
            // Added behind the numbers of earlier rnd lines, not in their place.
            platform_.randoms.push_back(r);
        }
    } else if (command == "load") {
        ExpectArguments(words, 0);
        match_.Load();
        // Printed after Load, so it shows the interval as loading left it.
        out << "interval " << platform_.interval << '\n';
    } else if (command == "set") {
        if (words.size() < 2 || (words[1] != "blue" && words[1] != "red")) {
            throw ScriptError("set takes blue or red");
        }
        (words[1] == "blue" ? match_.Blue : match_.Red) = ParsePlayer(words);
    } else if (command == "key") {
        ExpectArguments(words, 1);
        match_.KeyDown(static_cast<KeyCode>(ParseWhole(words[1], 0, UINT16_MAX)));
    } else if (command == "tick") {
        // "tick" and "tick N" both pass; with more words this call can only throw.
        if (words.size() > 2) {
            ExpectArguments(words, 1);
        }
        const long long count = words.size() == 2 ? ParseWhole(words[1], 1, INT32_MAX) : 1;
        for (long long i = 0; i < count; ++i) {
            match_.Tick();
            ++ticks_;
            PrintState(out);
        }
    } else if (command == "state") {
        ExpectArguments(words, 0);
        PrintState(out);
    } else {
        throw ScriptError("unknown command: " + std::string(command));
    }
}

void Session::PrintState(std::ostream& out) {
    out << ticks_ << ' ';
    PrintPlayer(out, match_.Blue);
    PrintPlayer(out, match_.Red);
    out << (platform_.blueWins ? 1 : 0) << ' ' << (platform_.redWins ? 1 : 0) << ' ';
    if (platform_.cues.empty()) {
        out << '-';
    }
    for (std::size_t i = 0; i < platform_.cues.size(); ++i) {
        out << (i == 0 ? "" : ",") << platform_.cues[i];
    }
    out << '\n';
    // Each state line shows only the cues since the previous one. A "state" line takes them too,
    // so a second one right after it prints '-'.
    platform_.cues.clear();
}

}  // namespace

// Stops at the first bad line with status 2; the states before it are already written. Returns 0
// at the end of the input.
int Replay(std::istream& input, std::ostream& output, std::ostream& errors) {
    Session session;
    std::string line;
    long long number = 0;
    while (std::getline(input, line)) {
        ++number;
        const std::vector<std::string_view> words = SplitWords(line);
        // SplitWords never yields an empty word, so front() is valid. Testing the first word
        // rather than the line lets a comment be indented.
        if (words.empty() || words[0].front() == '#') {
            continue;
        }
        try {
            session.Run(words, output);
        } catch (const std::runtime_error& error) {
            output.flush();
            errors << "line " << number << ": " << error.what() << '\n';
            return 2;
        }
    }
    return 0;
}

}  // namespace vandrel::trace
