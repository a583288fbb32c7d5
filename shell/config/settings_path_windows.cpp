#include <shlobj.h>

#include <filesystem>
#include <memory>
#include <string_view>

#include "shell/config/options.h"

namespace vandrel {

namespace {

// The roaming application data folder, which %APPDATA% names; asked of the shell when the
// variable is missing, as it can be for a program started without the user's environment.
std::optional<std::filesystem::path> RoamingAppData(const EnvironmentLookup& environment) {
    if (const char* appData = environment("APPDATA"); appData != nullptr && *appData != '\0') {
        return std::filesystem::path(appData);
    }
    PWSTR folder = nullptr;
    const HRESULT found = SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder);
    const std::unique_ptr<wchar_t, decltype(&CoTaskMemFree)> owned(folder, &CoTaskMemFree);
    if (FAILED(found)) {
        return std::nullopt;
    }
    return std::filesystem::path(folder);
}

}  // namespace

std::optional<std::string> DefaultSettingsPath(const EnvironmentLookup& environment) {
    const std::optional<std::filesystem::path> appData = RoamingAppData(environment);
    if (!appData) {
        return std::nullopt;
    }
    return (*appData / "vandrel" / "vandrel.ini").string();
}

std::string_view SettingsPathHelp() {
    return "Settings are read from %APPDATA%\\vandrel\\vandrel.ini; the command line overrides "
           "them.\n";
}

}  // namespace vandrel
