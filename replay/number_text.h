#pragma once

#include <string_view>

namespace vandrel::replay {

// Floating-point numbers to and from text, as std::from_chars and std::to_chars make them: this
// reading, and AppendFloat of replay/text.h. Some C++ libraries cannot yet convert floating
// point (that of Debian's emscripten among them): for those, number_text_c.cpp does the same
// through the C library; elsewhere number_text_charconv.cpp hands over to <charconv>.

enum class Reading {
    Number,      // the whole text is a number, read into value (inf and nan among them)
    OutOfRange,  // the whole text is a number beyond the type: value is the C library's rounding
    NotANumber,  // no number, or more than one
};

// The text in std::chars_format::general: an optional minus, digits with an optional point and
// exponent, or "inf", "infinity", "nan" in any case.
Reading ReadNumber(std::string_view text, float& value);
Reading ReadNumber(std::string_view text, double& value);

}  // namespace vandrel::replay
