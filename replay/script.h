#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/keys.h"
#include "engine/player.h"
#include "replay/text.h"

namespace vandrel::replay {

// One command of a script, parsed.
struct Command {
    enum class Kind { Size, Rnd, Load, Set, Key, Tick, State, Expect };
    Kind kind = Kind::State;
    float width = 0;  // size
    float height = 0;
    std::vector<float> randoms;  // rnd
    bool red = false;            // set: which record
    Player player;
    KeyCode key = 0;
    long long count = 0;   // tick
    std::string expected;  // expect: the state line, its words joined by one space
};

// The command on one line, or nothing for a blank or comment line. Throws ScriptError.
std::optional<Command> ParseLine(std::string_view line);

}  // namespace vandrel::replay
