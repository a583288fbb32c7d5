/*
 * Turns setting text into numbers and switches, giving nothing for text that is not wholly a valid
 * value, so that the caller words the complaint.
 */
#include "shell/config/setting_values.h"

#include <charconv>
#include <string>

#include "shell/config/settings_file.h"

namespace vandrel {

std::optional<int> ParseWhole(std::string_view text, int low, int high) {
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // On overflow from_chars leaves number at 0, which may lie between low and high, so the error
    // is checked too.
    if (text.empty() || end != text.data() + text.size() || error != std::errc{} || number < low ||
        number > high) {
        return std::nullopt;
    }
    return number;
}

std::optional<bool> ParseSwitch(std::string_view text) {
    const std::string word = AsciiLower(text);
    if (word == "true" || word == "yes" || word == "1") {
        return true;
    }
    if (word == "false" || word == "no" || word == "0") {
        return false;
    }
    return std::nullopt;
}

}  // namespace vandrel
