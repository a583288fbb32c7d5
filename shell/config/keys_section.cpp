#include "shell/config/keys_section.h"

#include <SDL_keyboard.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "shell/input/reserved_keys.h"

namespace vandrel {

namespace {

constexpr std::array<std::string_view, 2> SeatNames{"blue", "red"};
constexpr std::array<std::string_view, 4> DirectionNames{"up", "down", "left", "right"};

std::optional<std::size_t> ActionNamed(std::string_view name) {
    for (const SteeringKey& steering : SteeringKeys) {
        const std::string_view s = SeatNames[static_cast<std::size_t>(steering.seat)];
        const std::string_view d = DirectionNames[static_cast<std::size_t>(steering.direction)];
        if (name.size() == s.size() + 1 + d.size() && name.starts_with(s) &&
            name[s.size()] == '.' && name.ends_with(d)) {
            return ActionIndex(steering.seat, steering.direction);
        }
    }
    return std::nullopt;
}

std::string ActionName(std::size_t action) {
    return std::string(SeatNames[action / Directions.size()]) + "." +
           std::string(DirectionNames[action % Directions.size()]);
}

// A binding from the file, until a clash drops it.
struct Wanted {
    std::size_t action;
    std::int32_t key;
    std::string name;
    int line;
};

// Drops clashing lines until none is left and returns the keys that result. Of two lines that
// bind one key, the later goes; a line that takes the key another direction keeps by default
// goes too. A dropped line gives its direction the default back, which can clash in turn.
std::array<std::int32_t, ActionCount> Settle(std::vector<Wanted>& wanted,
                                             const std::array<std::int32_t, ActionCount>& defaults,
                                             std::vector<SettingsProblem>& problems) {
    for (;;) {
        std::array<std::int32_t, ActionCount> keys = defaults;
        for (const Wanted& w : wanted) {
            keys[w.action] = w.key;
        }
        const auto bound = [&](std::size_t action) {
            return std::find_if(wanted.begin(), wanted.end(),
                                [&](const Wanted& w) { return w.action == action; });
        };
        auto clash = wanted.end();
        std::size_t holder = 0;
        for (auto w = wanted.begin(); w != wanted.end() && clash == wanted.end(); ++w) {
            for (std::size_t other = 0; other < ActionCount; ++other) {
                if (other != w->action && keys[other] == w->key &&
                    (bound(other) == wanted.end() || bound(other) < w)) {
                    clash = w;
                    holder = other;
                    break;
                }
            }
        }
        if (clash == wanted.end()) {
            return keys;
        }
        problems.push_back({clash->line, clash->name + " already steers " + ActionName(holder) +
                                             "; " + ActionName(clash->action) +
                                             " keeps its usual key"});
        wanted.erase(clash);
    }
}

}  // namespace

KeyBindings ReadKeyBindings(std::span<const SettingLine> section,
                            std::vector<SettingsProblem>& problems) {
    KeyBindings bindings;
    // The layout decides how every name is read, wherever in the section it stands.
    for (const SettingLine& setting : section) {
        if (setting.key != "layout") {
            continue;
        }
        const std::string value = AsciiLower(setting.value);
        if (value == "label" || value == "position") {
            bindings.layout = value == "label" ? Layout::Label : Layout::Position;
        } else {
            problems.push_back({setting.line, "layout must be label or position"});
        }
    }
    const bool byLabel = bindings.layout == Layout::Label;

    std::vector<Wanted> wanted;
    for (const SettingLine& setting : section) {
        if (setting.key == "layout") {
            continue;
        }
        const std::optional<std::size_t> action = ActionNamed(setting.key);
        if (!action) {
            problems.push_back({setting.line, "unknown key '" +
                                                  Printable(setting.key, QuotedBytes) +
                                                  "' in [keys] (blue.up ... red.right, layout)"});
            continue;
        }
        const std::int32_t key = byLabel ? SDL_GetKeyFromName(setting.value.c_str())
                                         : SDL_GetScancodeFromName(setting.value.c_str());
        if (key == 0) {
            problems.push_back({setting.line, "no key is named '" +
                                                  Printable(setting.value, QuotedBytes) +
                                                  "'; see SDL's key names"});
            continue;
        }
        // The settings are read before SDL's video is up, and until then SDL knows no key at
        // any place: by position, the keys kept for Enter and the window go by their place.
        const auto scancode = static_cast<SDL_Scancode>(key);
        SDL_Keysym pressed{};
        pressed.sym =
            byLabel ? key : ReservedKeyAt(scancode).value_or(SDL_GetKeyFromScancode(scancode));
        if (IsEnterKey(pressed.sym)) {
            problems.push_back(
                {setting.line, Printable(setting.value, QuotedBytes) + " stays Enter"});
            continue;
        }
        if (IsFullscreenToggle(pressed)) {
            problems.push_back(
                {setting.line, Printable(setting.value, QuotedBytes) + " switches fullscreen"});
            continue;
        }
        if (IsLeaveFullscreen(pressed)) {
            problems.push_back(
                {setting.line, Printable(setting.value, QuotedBytes) + " leaves fullscreen"});
            continue;
        }
        std::erase_if(wanted, [&](const Wanted& w) { return w.action == *action; });
        wanted.push_back({*action, key, Printable(setting.value, QuotedBytes), setting.line});
    }
    bindings.keys = Settle(wanted, KeyBindings::Defaults(bindings.layout), problems);
    return bindings;
}

}  // namespace vandrel
