#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/key_bindings.h"

namespace vandrel {

// A requested scale of AutoScale means the largest whole scale that fits the display.
inline constexpr int AutoScale = 0;

// How the game is shown. None of it changes the rules: they always see the 434 × 386 playfield.
struct WindowOptions {
    int scale = 1;  // screen pixels per playfield pixel, or AutoScale
    bool fullscreen = false;
    std::string driver;  // the video driver to try first; empty for SDL's own choice
};

// How the pads play: the [gamepad] section.
struct GamepadOptions {
    // For Blue and Red, the order in which the seats take newly connected pads (1 or 2), or
    // nothing for a seat no pad takes.
    std::array<std::optional<int>, 2> seats{1, 2};
    std::chrono::milliseconds repeatDelay{500};
    int repeatRate = 30;  // per second; 0 for no repeats
    bool rumble = true;
    // Controller mappings of the player's own, read when the file is there.
    std::string mappings;
};

// Everything the command line and the settings file say, read once at start-up.
struct Options {
    WindowOptions window;
    GamepadOptions gamepad;
    KeyBindings keys;
    // Lines for standard error about a bad settings file (at most a few, then how many more);
    // the game starts anyway, with the defaults for whatever was bad.
    std::vector<std::string> warnings;
};

// Why the program ends before any window opens: --help, --version or a bad command line.
// Status 0 prints the text on standard output, any other on standard error.
struct EarlyExit {
    int status = 0;
    std::string text;
};

// getenv's shape, so that tests can give an environment of their own.
using EnvironmentLookup = std::function<const char*(const char* name)>;

// The command line, then the settings file it names or the one in the user's configuration
// directory: the command line overrides the file and the file the defaults. The file is only
// read, never written or created.
std::variant<Options, EarlyExit> ReadOptions(int argc, const char* const argv[],
                                             const EnvironmentLookup& environment);

// Where the settings file is looked for when --config does not name one: under
// $XDG_CONFIG_HOME, else under ~/.config. Nothing when neither can be found.
std::optional<std::string> DefaultSettingsPath(const EnvironmentLookup& environment);

// Reads one key of a section of the settings file into the options. Returns what is wrong with
// the key or its value, or nothing when it was taken. A section's reader is listed in options.cpp.
using SectionReader = std::optional<std::string> (*)(Options& options, std::string_view key,
                                                     std::string_view value);

}  // namespace vandrel
