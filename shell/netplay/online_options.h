#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vandrel {

// The game's UDP port when none is given; online/ uses the same.
inline constexpr std::uint16_t OnlinePort = 7725;
inline constexpr int DefaultOnlineTimeout = 10;  // seconds

// Online play (--host, --join): the role from the command line, the rest from it or the
// settings file's [online].
struct OnlineOptions {
    enum class Role { Offline, Host, Join };
    Role role = Role::Offline;
    std::string host;  // joining: the host's name or address
    std::uint16_t port = OnlinePort;
    std::optional<int> delay;  // ticks of local input delay; none: from the round trip
    int timeoutSeconds = DefaultOnlineTimeout;
};

}  // namespace vandrel
