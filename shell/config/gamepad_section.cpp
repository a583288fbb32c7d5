/*
 * Applies one key and its value from the [gamepad] section to options.gamepad. A good value is
 * stored and nothing is returned; for a bad value or an unknown key a message comes back and the
 * options stay as they were.
 */
#include "shell/config/gamepad_section.h"

#include "shell/config/setting_values.h"
#include "shell/config/settings_file.h"

namespace vandrel {

namespace {

constexpr int LongestRepeatDelay = 10000;  // ms
constexpr int FastestRepeatRate = 100;     // per second

}  // namespace

std::optional<std::string> ReadGamepadSetting(Options& options, std::string_view key,
                                              std::string_view value) {
    GamepadOptions& pads = options.gamepad;
    if (key == "blue" || key == "red") {
        // Lowering the case makes "OFF" as good as "off".
        const std::string word = AsciiLower(value);
        // A reference, so that one branch serves both keys: "blue" is seat 0, "red" seat 1.
        std::optional<int>& seat = pads.seats[key == "blue" ? 0 : 1];
        if (word == "off") {
            seat.reset();
        } else if (const std::optional<int> order = ParseWhole(word, 1, 2)) {
            seat = order;
        } else {
            return std::string(key) + " must be 1, 2 or off";
        }
        return std::nullopt;
    }
    if (key == "repeat_delay") {
        // A number out of range is refused, not cut down to the nearest one allowed: 10001 leaves
        // the delay unchanged.
        const std::optional<int> delay = ParseWhole(value, 0, LongestRepeatDelay);
        if (!delay) {
            return "repeat_delay must be a whole number of milliseconds from 0 to " +
                   std::to_string(LongestRepeatDelay);
        }
        pads.repeatDelay = std::chrono::milliseconds(*delay);
        return std::nullopt;
    }
    if (key == "repeat_rate") {
        const std::optional<int> rate = ParseWhole(value, 0, FastestRepeatRate);
        if (!rate) {
            return "repeat_rate must be a whole number per second from 0 to " +
                   std::to_string(FastestRepeatRate);
        }
        pads.repeatRate = *rate;
        return std::nullopt;
    }
    if (key == "rumble") {
        const std::optional<bool> on = ParseSwitch(value);
        if (!on) {
            return "rumble must be true or false (or yes, no, 1, 0)";
        }
        pads.rumble = *on;
        return std::nullopt;
    }
    // Keys are compared as they come, so "Rumble" with a capital ends here as well.
    return "unknown key '" + Printable(key, QuotedBytes) + "' in [gamepad]";
}

}  // namespace vandrel
