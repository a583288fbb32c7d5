#include "shell/video/video_drivers.h"

#include <SDL.h>

namespace vandrel {

std::optional<std::string> VisibleVideoDrivers(std::string_view preferred) {
    if (const char* wanted = SDL_getenv("SDL_VIDEODRIVER"); wanted != nullptr && *wanted != '\0') {
        return std::nullopt;
    }
    // Without a runtime directory libwayland cannot connect, and says so on stderr besides.
    const bool waylandPossible =
        SDL_getenv("WAYLAND_DISPLAY") != nullptr || SDL_getenv("XDG_RUNTIME_DIR") != nullptr;
    std::string drivers;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const std::string_view name = SDL_GetVideoDriver(i);
        if (name == "offscreen" || name == "dummy" || name == "evdev" ||
            (name == "wayland" && !waylandPossible)) {
            continue;
        }
        if (name == preferred) {
            drivers.insert(0, std::string(name) + (drivers.empty() ? "" : ","));
        } else {
            drivers.append(drivers.empty() ? "" : ",").append(name);
        }
    }
    return drivers;
}

std::string NamedDisplays() {
    std::string named;
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        // An empty value names no display, for SDL as for libX11 and libwayland.
        if (const char* value = SDL_getenv(variable); value != nullptr && *value != '\0') {
            named.append(named.empty() ? "" : " and ").append(variable).append("=").append(value);
        }
    }
    return named;
}

std::string DisplayFailure(std::string_view sdlReason) {
    if (!VisibleVideoDrivers()) {  // the user named the drivers, so SDL's words say it best
        return std::string(sdlReason);
    }
    const std::string named = NamedDisplays();
    if (named.empty()) {
        return "neither DISPLAY nor WAYLAND_DISPLAY is set";
    }
    return named + " cannot be reached (" + std::string(sdlReason) + ")";
}

}  // namespace vandrel
