#include "shell/key_bindings.h"

#include <SDL_keyboard.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "shell/window_keys.h"

namespace vandrel {

namespace {

constexpr std::array<std::string_view, 2> SeatNames{"blue", "red"};
constexpr std::array<std::string_view, 4> DirectionNames{"up", "down", "left", "right"};

std::optional<std::size_t> ActionNamed(std::string_view name) {
    for (const Seat seat : Seats) {
        for (const Direction direction : Directions) {
            const std::string_view s = SeatNames[static_cast<std::size_t>(seat)];
            const std::string_view d = DirectionNames[static_cast<std::size_t>(direction)];
            if (name.size() == s.size() + 1 + d.size() && name.starts_with(s) &&
                name[s.size()] == '.' && name.ends_with(d)) {
                return ActionIndex(seat, direction);
            }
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

// The key that Enter and the window keep, by the place it sits at; nothing elsewhere.
std::optional<SDL_Keycode> KeptKeyAt(SDL_Scancode scancode) {
    switch (scancode) {
        case SDL_SCANCODE_RETURN: return SDLK_RETURN;
        case SDL_SCANCODE_RETURN2: return SDLK_RETURN2;
        case SDL_SCANCODE_KP_ENTER: return SDLK_KP_ENTER;
        case SDL_SCANCODE_F11: return SDLK_F11;
        default: return std::nullopt;
    }
}

}  // namespace

std::array<std::int32_t, ActionCount> KeyBindings::Defaults(Layout layout) {
    if (layout == Layout::Label) {
        return {SDLK_UP, SDLK_DOWN, SDLK_LEFT, SDLK_RIGHT, SDLK_w, SDLK_s, SDLK_a, SDLK_d};
    }
    return {SDL_SCANCODE_UP, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT,
            SDL_SCANCODE_W,  SDL_SCANCODE_S,    SDL_SCANCODE_A,    SDL_SCANCODE_D};
}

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
        SDL_Keysym pressed{};
        pressed.sym = byLabel ? key : SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(key));
        // The settings are read before SDL's video is up, and until then SDL knows no key for
        // any scancode: by position, the keys kept for Enter and the window go by their place.
        const std::optional<SDL_Keycode> kept =
            byLabel ? std::nullopt : KeptKeyAt(static_cast<SDL_Scancode>(key));
        if (IsEnterKey(pressed.sym) || (kept && IsEnterKey(*kept))) {
            problems.push_back(
                {setting.line, Printable(setting.value, QuotedBytes) + " stays Enter"});
            continue;
        }
        if (kept) {
            pressed.sym = *kept;
        }
        if (IsFullscreenToggle(pressed)) {
            problems.push_back(
                {setting.line, Printable(setting.value, QuotedBytes) + " switches fullscreen"});
            continue;
        }
        std::erase_if(wanted, [&](const Wanted& w) { return w.action == *action; });
        wanted.push_back({*action, key, Printable(setting.value, QuotedBytes), setting.line});
    }
    bindings.keys = Settle(wanted, KeyBindings::Defaults(bindings.layout), problems);
    return bindings;
}

}  // namespace vandrel
