#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vandrel::replay {

// What is wrong with one line of a script; the reader adds the line's number.
class ScriptError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The input itself could not be read: no line is to blame.
class ReadError : public ScriptError {
  public:
    using ScriptError::ScriptError;
};

// At most `limit` characters of untrusted input, fit to quote in a message: control characters,
// NUL among them, and bytes outside ASCII are escaped (\t, \0, \x7f), and a cut is marked "...".
std::string Excerpt(std::string_view text, std::size_t limit = 40);

// The words of a line, split at spaces, tabs and carriage returns.
std::vector<std::string_view> SplitWords(std::string_view line);

// Whether a float word may also be one of the forms printed for a value that overflowed
// ("inf", "-inf", "nan", "-nan"); positions and speeds read them back, nothing else does.
enum class NonFinite { Refused, Accepted };

// A decimal number, read straight into T so that a float keeps the script's own rounding.
float ParseFloat(std::string_view word, NonFinite nonFinite = NonFinite::Refused);
double ParseDouble(std::string_view word);
long long ParseWhole(std::string_view word, long long lowest, long long highest);

// The shortest form that reads back as the same float, as std::to_chars writes it: fixed or
// with an exponent, whichever is shorter ("0.1", "1e+10", "-inf", "nan").
void AppendFloat(std::string& out, float value);

}  // namespace vandrel::replay
