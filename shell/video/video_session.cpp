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
    // On Windows the window is then sized in the desktop's points and the drawable has every
    // pixel of the monitor under it, as on a Wayland desktop scaled by 2: the window
    // opens as large as other programs' text and the frame fills the extra pixels at a whole
    // scale, sharp, following the window from one monitor to another. Other systems ignore it.
    SDL_SetHint(SDL_HINT_WINDOWS_DPI_SCALING, "1");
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
