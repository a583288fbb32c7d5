#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/demo/demo_options.h"
#include "shell/input/gamepad_options.h"
#include "shell/input/key_bindings.h"
#include "shell/netplay/online_options.h"
#include "shell/video/window_options.h"

namespace vandrel {

// Everything the command line and the settings file say, read once at start-up.
struct Options {
    WindowOptions window;
    GamepadOptions gamepad;
    KeyBindings keys;
    DemoOptions demo;
    OnlineOptions online;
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

// The long options the command line takes, without their dashes: each is listed by --help and in
// the manual page's OPTIONS.
std::vector<std::string_view> LongOptionNames();

// Where the settings file is looked for when --config does not name one, where the system's
// programs keep theirs: on Linux under $XDG_CONFIG_HOME, else under ~/.config
// (settings_path_xdg.cpp); on Windows under %APPDATA% (settings_path_windows.cpp). Nothing when
// it cannot be found.
std::optional<std::string> DefaultSettingsPath(const EnvironmentLookup& environment);
// The end of --help, which says where that is.
std::string_view SettingsPathHelp();

// Reads one key of a section of the settings file into the options. Returns what is wrong with
// the key or its value, or nothing when it was taken. A section's reader is listed in options.cpp.
using SectionReader = std::optional<std::string> (*)(Options& options, std::string_view key,
                                                     std::string_view value);

}  // namespace vandrel
