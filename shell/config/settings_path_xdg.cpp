/*
 * Builds the settings path from environment variables alone, through the lookup it is given; the
 * file system is not consulted, so the path may name nothing.
 */
#include <string_view>

#include "shell/config/options.h"

namespace vandrel {

namespace {

constexpr std::string_view SettingsHelp =
    "Settings are read from $XDG_CONFIG_HOME/vandrel/vandrel.ini, or from\n"
    "~/.config/vandrel/vandrel.ini when XDG_CONFIG_HOME is not set; the command line overrides\n"
    "them. See vandrel(6).\n";

}  // namespace

std::optional<std::string> DefaultSettingsPath(const EnvironmentLookup& environment) {
    constexpr std::string_view FileUnderConfig = "/vandrel/vandrel.ini";
    // A relative XDG_CONFIG_HOME is invalid and ignored, as the base directory rules say.
    if (const char* config = environment("XDG_CONFIG_HOME"); config != nullptr && *config == '/') {
        return std::string(config).append(FileUnderConfig);
    }
    // HOME only has to be non-empty: "/home/u" gives "/home/u/.config/vandrel/vandrel.ini".
    if (const char* home = environment("HOME"); home != nullptr && *home != '\0') {
        return std::string(home).append("/.config").append(FileUnderConfig);
    }
    return std::nullopt;
}

std::string_view SettingsPathHelp() {
    return SettingsHelp;
}

}  // namespace vandrel
