#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/config/options.h"

namespace vandrel {

// The [gamepad] section: the seats blue and red, repeat_delay, repeat_rate and rumble.
std::optional<std::string> ReadGamepadSetting(Options& options, std::string_view key,
                                              std::string_view value);

}  // namespace vandrel
