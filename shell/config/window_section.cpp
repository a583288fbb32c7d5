/*
 * Checks the [window] settings one key at a time and stores the good ones in the options. A value
 * is parsed in full before its option is assigned, so a refused one leaves the option as it was.
 * The returned text, if there is any, says what was wrong.
 */
#include "shell/config/window_section.h"

#include <charconv>
#include <climits>

#include "shell/config/setting_values.h"
#include "shell/config/settings_file.h"

namespace vandrel {

std::variant<int, std::string> ParseScale(std::string_view text) {
    if (AsciiLower(text) == "auto") {
        return AutoScale;
    }
    int scale = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), scale);
    // The whole text must be used up, so "2x" fails here. A number too large passes, since its
    // digits were all read, and is settled below.
    if (text.empty() || end != text.data() + text.size() ||
        (error != std::errc{} && error != std::errc::result_out_of_range)) {
        return std::string("scale must be a whole number or auto");
    }
    // After an overflow scale is still 0, so the sign is read from the text: "-99999999999" is
    // refused here, while "99999999999" goes on to become INT_MAX.
    if (text.front() == '-' || (error == std::errc{} && scale < 1)) {
        return std::string("scale must be 1 or more");
    }
    // Too large to count is as good as too large for any screen: lowered to fit later.
    return error == std::errc::result_out_of_range ? INT_MAX : scale;
}

std::optional<std::string> ReadWindowSetting(Options& options, std::string_view key,
                                             std::string_view value) {
    if (key == "scale") {
        std::variant<int, std::string> scale = ParseScale(value);
        if (auto* problem = std::get_if<std::string>(&scale)) {
            return std::move(*problem);
        }
        options.window.scale = std::get<int>(scale);
        return std::nullopt;
    }
    if (key == "fullscreen") {
        const std::optional<bool> on = ParseSwitch(value);
        if (!on) {
            return "fullscreen must be true or false (or yes, no, 1, 0)";
        }
        options.window.fullscreen = *on;
        return std::nullopt;
    }
    if (key == "driver") {
        // Lowered before it is compared and stored, so "Wayland" is kept as wayland.
        const std::string driver = AsciiLower(value);
        if (driver != "x11" && driver != "wayland" && driver != "auto") {
            return "driver must be x11, wayland or auto";
        }
        options.window.driver = driver == "auto" ? "" : driver;
        return std::nullopt;
    }
    return "unknown key '" + Printable(key, QuotedBytes) + "' in [window]";
}

}  // namespace vandrel
