/*
 * Checks the values of the [online] section and stores the good ones in the online part of
 * Options. ReadOnlineSetting picks a parser by key, writes the field only once the value has
 * parsed, and otherwise returns the problem's text. The parsers touch no options and keep no
 * state, so they can serve other sources of the same values.
 */
#include "shell/config/online_section.h"

#include "online/defaults.h"
#include "shell/config/setting_values.h"
#include "shell/config/settings_file.h"

namespace vandrel {

namespace {

// Narrowed to int because ParseWhole takes int bounds; the accepted range and the text of
// TimeoutProblem both follow from it.
constexpr int LongestOnlineTimeout = static_cast<int>(online::LongestTimeout.count());

}  // namespace

std::variant<std::optional<int>, std::string> ParseDelay(std::string_view text) {
    if (AsciiLower(text) == "auto") {
        return std::optional<int>();
    }
    // An empty optional means auto to the caller, so a number out of range must not come back as
    // one: it falls through to the message. 0 is a real delay, distinct from auto.
    if (const std::optional<int> delay = ParseWhole(text, 0, online::MaxDelay)) {
        return delay;
    }
    return "delay must be a whole number of ticks from 0 to " + std::to_string(online::MaxDelay) +
           ", or auto";
}

std::optional<int> ParseTimeout(std::string_view text) {
    return ParseWhole(text, 1, LongestOnlineTimeout);
}

std::string TimeoutProblem() {
    return "timeout must be a whole number of seconds from 1 to " +
           std::to_string(LongestOnlineTimeout);
}

std::variant<online::Target, std::string> ParseStun(std::string_view text) {
    auto stun = online::ParseTarget(text);
    // Just the missing-host text is reworded; a target or another problem passes through as
    // ParseTarget gave it. The whole text is compared, so a changed or extended message would no
    // longer match.
    if (const auto* problem = std::get_if<std::string>(&stun);
        problem != nullptr && *problem == online::NoHostProblem) {
        return std::string("the STUN server's host is missing");
    }
    return stun;
}

std::optional<std::string> ReadOnlineSetting(Options& options, std::string_view key,
                                             std::string_view value) {
    OnlineOptions& online = options.online;
    if (key == "port") {
        const std::optional<std::uint16_t> port = online::ParsePortNumber(value);
        if (!port) {
            return "port must be a whole number from 1 to 65535";
        }
        online.port = *port;
        return std::nullopt;
    }
    if (key == "delay") {
        auto delay = ParseDelay(value);
        if (auto* problem = std::get_if<std::string>(&delay)) {
            return std::move(*problem);
        }
        online.delay = std::get<std::optional<int>>(delay);
        return std::nullopt;
    }
    if (key == "timeout") {
        const std::optional<int> timeout = ParseTimeout(value);
        if (!timeout) {
            return TimeoutProblem();
        }
        online.timeoutSeconds = *timeout;
        return std::nullopt;
    }
    if (key == "meet") {
        if (value.empty()) {
            return "meet must be the meeting service's URL";
        }
        online.meet = std::string(value);
        return std::nullopt;
    }
    if (key == "stun") {
        auto stun = ParseStun(value);
        if (auto* problem = std::get_if<std::string>(&stun)) {
            return std::move(*problem);
        }
        online.stun = std::get<online::Target>(stun);
        return std::nullopt;
    }
    return "unknown key '" + Printable(key) + "' in [online]";
}

}  // namespace vandrel
