/*
 * Builds the default keys by asking BoundKeyOf for each steering code, so the slots follow the
 * order of SteeringKeys.
 */
#include "shell/input/key_bindings.h"

#include "shell/input/keymap.h"

namespace vandrel {

std::array<std::int32_t, ActionCount> KeyBindings::Defaults(Layout layout) {
    std::array<std::int32_t, ActionCount> keys{};
    for (std::size_t action = 0; action < ActionCount; ++action) {
        keys[action] = BoundKeyOf(SteeringKeys[action].code, layout);
    }
    return keys;
}

}  // namespace vandrel
