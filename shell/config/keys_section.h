#pragma once

#include <span>
#include <vector>

#include "shell/config/settings_file.h"
#include "shell/input/key_bindings.h"

namespace vandrel {

// The [keys] section: "layout = label|position" and "blue.up = Up" ... "red.right = D", with SDL's
// key names. A binding replaces that direction's default key. Each bad line, and each line that
// would give one key two directions, is one problem and is left out; the rest still counts.
KeyBindings ReadKeyBindings(std::span<const SettingLine> section,
                            std::vector<SettingsProblem>& problems);

}  // namespace vandrel
