/*
 * Turns key presses into the match's direction codes by way of eight actions, numbered seat * 4 +
 * direction, which index the code and default tables as well as keys_. A keymap starts with its
 * layout's default keys; reading settings collects the explicit bindings over them and drops
 * clashing ones until no key steers two directions. A press is then looked up in keys_ first, and
 * only one that steers nothing goes on to TranslateKey.
 */
#include "shell/keymap.h"

#include <algorithm>

#include "shell/key_translate.h"

namespace vandrel {

namespace {

// These names must stay in the order of the Seat and Direction enums, since their positions make
// up the action number.
constexpr std::array<std::string_view, 2> SeatNames{"blue", "red"};
constexpr std::array<std::string_view, 4> DirectionNames{"up", "down", "left", "right"};

// Seat-major, in the order of Seats and Directions.
constexpr std::array<KeyCode, 8> ActionCodes{key::Up, key::Down, key::Left, key::Right,
                                             key::W,  key::S,    key::A,    key::D};
constexpr std::array<SDL_Keycode, 8> DefaultLabels{SDLK_UP, SDLK_DOWN, SDLK_LEFT, SDLK_RIGHT,
                                                   SDLK_w,  SDLK_s,    SDLK_a,    SDLK_d};
constexpr std::array<SDL_Scancode, 8> DefaultPositions{
    SDL_SCANCODE_UP, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT,
    SDL_SCANCODE_W,  SDL_SCANCODE_S,    SDL_SCANCODE_A,    SDL_SCANCODE_D};

std::optional<std::size_t> ActionNamed(std::string_view name) {
    for (std::size_t s = 0; s < SeatNames.size(); ++s) {
        for (std::size_t d = 0; d < DirectionNames.size(); ++d) {
            const std::string_view seat = SeatNames[s];
            const std::string_view direction = DirectionNames[d];
            // The length is compared first, so the index of the dot is in range and the two names
            // cannot overlap. "red.left" gives 1 * 4 + 2 = 6.
            if (name.size() == seat.size() + 1 + direction.size() && name.starts_with(seat) &&
                name[seat.size()] == '.' && name.ends_with(direction)) {
                return s * DirectionNames.size() + d;
            }
        }
    }
    return std::nullopt;
}

// The inverse of ActionNamed: 6 / 4 = 1 and 6 % 4 = 2 give "red.left".
std::string ActionName(std::size_t action) {
    return std::string(SeatNames[action / DirectionNames.size()]) + "." +
           std::string(DirectionNames[action % DirectionNames.size()]);
}

// An explicit binding from the file, until a conflict drops it.
struct Wanted {
    std::size_t action;
    std::int32_t key;
    std::string name;
    int line;
};

}  // namespace

// The code depends on seat and direction alone, so it stays the same whichever key is bound.
KeyCode CodeOf(Seat seat, Direction direction) {
    return ActionCodes[static_cast<std::size_t>(seat) * Directions.size() +
                       static_cast<std::size_t>(direction)];
}

Keymap::Keymap(Layout layout) : layout_(layout) {
    for (std::size_t i = 0; i < ActionCount; ++i) {
        keys_[i] = layout == Layout::Label ? DefaultLabels[i] : DefaultPositions[i];
    }
}

Keymap Keymap::FromSettings(std::span<const Setting> section, std::string_view file,
                            std::vector<std::string>& warnings) {
    const auto warn = [&](int line, const std::string& message) {
        warnings.push_back(std::string(file) + ":" + std::to_string(line) + ": " + message);
    };
    // The layout is settled in a pass of its own because it decides how key names are looked up,
    // even on lines above it. Of several valid layout lines the last one counts.
    Layout layout = Layout::Label;
    for (const Setting& setting : section) {
        if (setting.name != "layout") {
            continue;
        }
        if (setting.value == "label" || setting.value == "position") {
            layout = setting.value == "label" ? Layout::Label : Layout::Position;
        } else {
            warn(setting.line, "layout is label or position, not \"" + setting.value + "\"");
        }
    }

    Keymap keymap(layout);
    std::vector<Wanted> wanted;
    for (const Setting& setting : section) {
        if (setting.name == "layout") {
            continue;
        }
        const std::optional<std::size_t> action = ActionNamed(setting.name);
        if (!action) {
            warn(setting.line,
                 "no such key action \"" + setting.name + "\" (blue.up ... red.right, or layout)");
            continue;
        }
        const std::int32_t key = layout == Layout::Label
                                     ? SDL_GetKeyFromName(setting.value.c_str())
                                     : SDL_GetScancodeFromName(setting.value.c_str());
        // SDL returns 0 for an unknown name in both lookups. Refusing it also keeps a press that
        // SDL reports as unknown from matching a binding.
        if (key == 0) {
            warn(setting.line, "no key is named \"" + setting.value + "\"");
            continue;
        }
        // Enter is refused because Translate searches the bindings first, so a bound Enter would
        // no longer give key::Return. A scancode is turned into a key symbol for this test.
        SDL_Keysym probe{};
        probe.sym = layout == Layout::Label ? key : SDL_GetKeyFromScancode(SDL_Scancode(key));
        if (TranslateKey(probe) == key::Return) {
            warn(setting.line, setting.value + " stays Enter");
            continue;
        }
        // A later line for the same action replaces the earlier one without a warning, and takes
        // its place at the end, where it yields to the lines before it.
        wanted.erase(std::remove_if(wanted.begin(), wanted.end(),
                                    [&](const Wanted& w) { return w.action == *action; }),
                     wanted.end());
        wanted.push_back({*action, key, setting.value, setting.line});
    }

    // A key may steer one direction only. Of two lines that bind it, the later is dropped; a line
    // that takes a key another direction keeps by default is dropped too. Dropping a line gives
    // its direction its default key back, which can clash in turn, so look again until calm.
    for (;;) {
        std::array<std::int32_t, ActionCount> keys = keymap.keys_;
        for (const Wanted& w : wanted) {
            keys[w.action] = w.key;
        }
        auto clash = wanted.end();
        std::size_t holder = 0;
        for (auto w = wanted.begin(); w != wanted.end() && clash == wanted.end(); ++w) {
            for (std::size_t other = 0; other < ActionCount; ++other) {
                if (other == w->action || keys[other] != w->key) {
                    continue;
                }
                // The search stops at w, so getting w back means that no earlier line binds the
                // other action. If a later line does, this one stays and the later one clashes in
                // its turn.
                const auto earlier = std::find_if(
                    wanted.begin(), w, [&](const Wanted& e) { return e.action == other; });
                const bool otherIsDefault =
                    std::none_of(wanted.begin(), wanted.end(),
                                 [&](const Wanted& e) { return e.action == other; });
                if (earlier != w || otherIsDefault) {
                    clash = w;
                    holder = other;
                    break;
                }
            }
        }
        if (clash == wanted.end()) {
            keymap.keys_ = keys;
            return keymap;
        }
        warn(clash->line, clash->name + " already steers " + ActionName(holder) + "; " +
                              ActionName(clash->action) + " keeps its usual key");
        // Each round removes one line and the defaults do not clash among themselves, so the loop
        // ends.
        wanted.erase(clash);
    }
}

std::optional<KeyCode> Keymap::Translate(const SDL_Keysym& key) const {
    const std::int32_t pressed = layout_ == Layout::Label ? key.sym : key.scancode;
    for (std::size_t i = 0; i < ActionCount; ++i) {
        if (keys_[i] == pressed) {
            return ActionCodes[i];
        }
    }
    const std::optional<KeyCode> code = TranslateKey(key);
    if (code && std::find(ActionCodes.begin(), ActionCodes.end(), *code) != ActionCodes.end()) {
        return std::nullopt;  // a direction's usual key, moved away or read by position
    }
    return code;
}

}  // namespace vandrel
