#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "shell/config/options.h"

namespace vandrel {

// What the command line says, before the settings file is read.
struct CommandLine {
    std::optional<std::string> settingsPath;  // --config
    DemoOptions demo;
    // The command line's values wait until the file is read, so that they override it.
    std::vector<std::function<void(Options&)>> overrides;
};

// The command line through getopt, with the game's own messages: --help and --version, and every
// mistake, end the program before anything else is read.
std::variant<CommandLine, EarlyExit> ReadCommandLine(int argc, const char* const argv[]);

}  // namespace vandrel
