#include "shell/input/keymap.h"

#include <algorithm>

#include "shell/input/reserved_keys.h"

namespace vandrel {

namespace {

// The arrow keys, by the match's code, SDL's key code and SDL's scancode.
struct ArrowKey {
    KeyCode code;
    SDL_Keycode label;
    SDL_Scancode position;
};
constexpr ArrowKey ArrowKeys[] = {
    {key::Left, SDLK_LEFT, SDL_SCANCODE_LEFT},
    {key::Up, SDLK_UP, SDL_SCANCODE_UP},
    {key::Right, SDLK_RIGHT, SDL_SCANCODE_RIGHT},
    {key::Down, SDLK_DOWN, SDL_SCANCODE_DOWN},
};

bool Steers(KeyCode code) {
    return std::any_of(SteeringKeys.begin(), SteeringKeys.end(),
                       [code](const SteeringKey& steering) { return steering.code == code; });
}

}  // namespace

std::optional<KeyCode> TranslateKey(const SDL_Keysym& key) {
    const SDL_Keycode sym = key.sym;
    // Every letter, as the codes go; the match reads W, A, S and D of them.
    if (sym >= SDLK_a && sym <= SDLK_z) {
        return static_cast<KeyCode>('A' + (sym - SDLK_a));
    }
    if (IsEnterKey(sym)) {
        return key::Return;
    }
    for (const ArrowKey& arrow : ArrowKeys) {
        if (sym == arrow.label) {
            return arrow.code;
        }
    }
    return std::nullopt;  // no other key means anything to the match
}

std::int32_t BoundKeyOf(KeyCode code, Layout layout) {
    for (const ArrowKey& arrow : ArrowKeys) {
        if (code == arrow.code) {
            return layout == Layout::Label ? arrow.label : arrow.position;
        }
    }
    // A letter: SDL's letter keys and their QWERTY places both run from A to Z.
    const int letter = code - 'A';
    return layout == Layout::Label ? SDLK_a + letter : SDL_SCANCODE_A + letter;
}

KeyCode CodeOf(Seat seat, Direction direction) {
    return SteeringKeys[ActionIndex(seat, direction)].code;
}

std::optional<KeyCode> Keymap::Translate(const SDL_Keysym& key) const {
    const std::int32_t pressed =
        bindings_.layout == Layout::Label ? key.sym : static_cast<std::int32_t>(key.scancode);
    const auto bound = std::find(bindings_.keys.begin(), bindings_.keys.end(), pressed);
    if (bound != bindings_.keys.end()) {
        return SteeringKeys[static_cast<std::size_t>(bound - bindings_.keys.begin())].code;
    }
    const std::optional<KeyCode> code = TranslateKey(key);
    if (code && Steers(*code)) {
        return std::nullopt;  // a direction's usual key, moved away or read by position
    }
    return code;
}

}  // namespace vandrel
