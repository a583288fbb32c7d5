#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "online/target.h"
#include "shell/config/options.h"

namespace vandrel {

// The values online play takes, from the command line as from [online]. A port is read by
// online::ParsePortNumber, as vandrel-trace reads its own.
// A delay in ticks, auto as nothing, or what is wrong.
std::variant<std::optional<int>, std::string> ParseDelay(std::string_view text);
// A timeout in seconds; TimeoutProblem() says what is wrong when there is none.
std::optional<int> ParseTimeout(std::string_view text);
std::string TimeoutProblem();
// A STUN server, HOST[:PORT], or what is wrong.
std::variant<online::Target, std::string> ParseStun(std::string_view text);

// The [online] section: port, delay, timeout and stun.
std::optional<std::string> ReadOnlineSetting(Options& options, std::string_view key,
                                             std::string_view value);

}  // namespace vandrel
