#include "shell/input/keymap.h"

#include <algorithm>

#include "shell/input/key_translate.h"

namespace vandrel {

namespace {

// In the order of ActionIndex.
constexpr std::array<KeyCode, ActionCount> ActionCodes{key::Up, key::Down, key::Left, key::Right,
                                                       key::W,  key::S,    key::A,    key::D};

}  // namespace

KeyCode CodeOf(Seat seat, Direction direction) {
    return ActionCodes[ActionIndex(seat, direction)];
}

std::optional<KeyCode> Keymap::Translate(const SDL_Keysym& key) const {
    const std::int32_t pressed =
        bindings_.layout == Layout::Label ? key.sym : static_cast<std::int32_t>(key.scancode);
    const auto bound = std::find(bindings_.keys.begin(), bindings_.keys.end(), pressed);
    if (bound != bindings_.keys.end()) {
        return ActionCodes[static_cast<std::size_t>(bound - bindings_.keys.begin())];
    }
    const std::optional<KeyCode> code = TranslateKey(key);
    if (code && std::find(ActionCodes.begin(), ActionCodes.end(), *code) != ActionCodes.end()) {
        return std::nullopt;  // a direction's usual key, moved away or read by position
    }
    return code;
}

}  // namespace vandrel
