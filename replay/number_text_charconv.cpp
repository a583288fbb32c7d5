#include <charconv>
#include <cstdlib>
#include <type_traits>

#include "replay/number_text.h"
#include "replay/text.h"

namespace vandrel::replay {

namespace {

template <typename T>
Reading Read(std::string_view text, T& value) {
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (end != text.data() + text.size()) {
        return Reading::NotANumber;
    }
    if (error == std::errc::result_out_of_range) {
        // from_chars leaves the value alone; too small rounds to zero or a subnormal, as the
        // number means, and too large to infinity.
        const std::string copy(text);
        value = std::is_same_v<T, float> ? std::strtof(copy.c_str(), nullptr)
                                         : std::strtod(copy.c_str(), nullptr);
        return Reading::OutOfRange;
    }
    return error == std::errc() ? Reading::Number : Reading::NotANumber;
}

}  // namespace

Reading ReadNumber(std::string_view text, float& value) {
    return Read(text, value);
}

Reading ReadNumber(std::string_view text, double& value) {
    return Read(text, value);
}

void AppendFloat(std::string& out, float value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

}  // namespace vandrel::replay
