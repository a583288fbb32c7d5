#include "shell/video/video_session.h"

#include <SDL.h>

#include <optional>

#include "shell/video/video_drivers.h"

namespace vandrel {

std::string SdlReason() {
    const char* error = SDL_GetError();
    return (error != nullptr && *error != '\0') ? std::string(error) : std::string("unknown error");
}

VideoSession::VideoSession(const std::string& preferredDriver) {
    // Left to itself SDL quietly falls back to drivers that show nothing when there is no
    // display; a window nobody can see is no window, unless the user asked for one by name.
    if (const std::optional<std::string> drivers = VisibleVideoDrivers(preferredDriver)) {
        if (drivers->empty()) {
            throw StartupError("cannot open the display: no display driver in this SDL");
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers->c_str());
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        throw StartupError("cannot open the display: " + DisplayFailure(SdlReason()));
    }
}

VideoSession::~VideoSession() {
    if (!leaveRunning_) {
        SDL_Quit();
    }
}

}  // namespace vandrel
