#pragma once

#include <optional>
#include <string_view>

namespace vandrel {

// The value forms that the command line and the settings sections share.

// A whole number from low to high, or nothing.
std::optional<int> ParseWhole(std::string_view text, int low, int high);

// true/false, yes/no or 1/0, in any case; nothing for any other word.
std::optional<bool> ParseSwitch(std::string_view text);

}  // namespace vandrel
