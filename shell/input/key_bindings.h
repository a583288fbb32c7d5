#pragma once

#include <array>
#include <cstdint>

#include "shell/input/actions.h"

namespace vandrel {

// Whether a bound key is the key's printed letter (SDL key codes) or its place on the keyboard
// (SDL scancodes, so W A S D sit where a QWERTY keyboard has them on any layout).
enum class Layout { Label, Position };

// The key of each player's direction: a key code under Layout::Label, a scancode under
// Layout::Position. By default the arrows for Blue and W S A D for Red.
struct KeyBindings {
    Layout layout = Layout::Label;
    std::array<std::int32_t, ActionCount> keys = Defaults(Layout::Label);

    static std::array<std::int32_t, ActionCount> Defaults(Layout layout);
};

}  // namespace vandrel
