#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "online/defaults.h"

// Where a joiner goes, as a player writes it: a header alone, since the game's command line
// reads it whether or not the build plays online, and vandrel-trace reads it the same way.
namespace vandrel::online {

inline constexpr char PortProblem[] = "the port must be a whole number from 1 to 65535";
inline constexpr char NoHostProblem[] = "the host to join is missing";

// A host and the port if one was given: a name, an IPv4 address, or an IPv6 address without
// its brackets.
struct Target {
    std::string host;
    std::optional<std::uint16_t> port;
};

// Only an IPv6 address has a colon in it.
inline bool IsIpv6(std::string_view host) {
    return host.find(':') != std::string_view::npos;
}

// Digits alone, whatever their value: what a command line takes as a port to check.
inline bool AllDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The one reading of a port, for the game's command line and settings and for vandrel-trace
// alike: decimal digits alone, 1 to 65535. No sign, no space, no other base, and at most as
// many digits as the largest port has, so that leading zeros cannot make a long word pass.
inline std::optional<std::uint16_t> ParsePortNumber(std::string_view text) {
    constexpr unsigned LargestPort = UINT16_MAX;
    constexpr std::size_t LongestPort = 5;  // the digits of 65535
    unsigned value = 0;
    if (!AllDigits(text) || text.size() > LongestPort) {
        return std::nullopt;
    }
    std::from_chars(text.data(), text.data() + text.size(), value);
    if (value < 1 || value > LargestPort) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

// HOST, HOST:PORT, an IPv6 address bare or in brackets, [IPV6]:PORT. The problem's words
// otherwise.
inline std::variant<Target, std::string> ParseTarget(std::string_view text) {
    Target target;
    std::string_view port;
    if (text.starts_with('[')) {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos) {
            return std::string("an IPv6 address in brackets needs its ']'");
        }
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty() && !rest.starts_with(':')) {
            return std::string("only ':PORT' may follow the ']'");
        }
        target.host = text.substr(1, close - 1);
        port = rest.empty() ? rest : rest.substr(1);
        if (rest == ":") {
            return std::string(PortProblem);
        }
    } else if (const std::size_t colon = text.find(':'); colon == std::string_view::npos) {
        target.host = text;
    } else if (text.find(':', colon + 1) != std::string_view::npos) {
        target.host = text;  // two colons or more: an IPv6 address, which has no port bare
    } else {
        target.host = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (port.empty()) {
            return std::string(PortProblem);
        }
    }
    if (target.host.empty()) {
        return std::string(NoHostProblem);
    }
    if (!port.empty()) {
        const std::optional<std::uint16_t> number = ParsePortNumber(port);
        if (!number) {
            return std::string(PortProblem);
        }
        target.port = number;
    }
    return target;
}

// As a player writes it back: HOST:PORT, [IPV6]:PORT.
inline std::string TargetText(std::string_view host, std::uint16_t port) {
    const std::string shown = IsIpv6(host) ? "[" + std::string(host) + "]" : std::string(host);
    return shown + ":" + std::to_string(port);
}

}  // namespace vandrel::online
