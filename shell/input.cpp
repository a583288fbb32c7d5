/*
 * Translates key-down events through the keymap and feeds the resulting codes to the match.
 */
#include "shell/input.h"

#include "engine/match.h"

namespace vandrel {

Input::Input(Match& match, Keymap keymap) : match_(match), keymap_(std::move(keymap)) {}

void Input::Press(KeyCode code, Time when) {
    match_.KeyDown(code);
    // With no listener set, calling the empty std::function would throw.
    if (listener_) {
        listener_(code, when);
    }
}

bool Input::HandleKey(const SDL_KeyboardEvent& event, Time now) {
    if (event.type != SDL_KEYDOWN) {
        return false;
    }
    // Automatic repeats count as presses: holding a key keeps pushing.
    const std::optional<KeyCode> code = keymap_.Translate(event.keysym);
    // A key the keymap does not translate reaches neither match nor listener.
    if (!code) {
        return false;
    }
    Press(*code, now);
    return true;
}

}  // namespace vandrel
