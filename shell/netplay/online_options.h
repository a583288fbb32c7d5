#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "online/defaults.h"
#include "online/target.h"

namespace vandrel {

// Online play (--host, --join, --online): the role from the command line, the rest from it or
// the settings file's [online].
struct OnlineOptions {
    std::optional<online::Role> role;  // none: the game is offline
    std::string host;                  // joining: the host's name or address
    std::uint16_t port = online::DefaultPort;
    // Meeting by a code (--online): a host is given a code, a joiner gives `code`, through the
    // meeting service at `meet`.
    bool byCode = false;
    std::string code;
    std::string meet;
    std::optional<int> delay;  // ticks of local input delay; none: from the round trip
    int timeoutSeconds = static_cast<int>(online::DefaultTimeout.count());
    // Hosting: the STUN server asked which address the world sees; none: nobody is asked.
    std::optional<online::Target> stun;
};

}  // namespace vandrel
