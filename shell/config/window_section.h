#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "shell/config/options.h"

namespace vandrel {

// A scale, a whole number or auto, as --scale and [window]'s scale take it; or what is wrong
// with the text.
std::variant<int, std::string> ParseScale(std::string_view text);

// The [window] section: scale, fullscreen and driver.
std::optional<std::string> ReadWindowSetting(Options& options, std::string_view key,
                                             std::string_view value);

}  // namespace vandrel
