#include <SDL.h>

#include "shell/video/desktop_scale.h"

namespace vandrel {

namespace {

constexpr float UnscaledDpi = 96.0F;  // what Windows calls 100 %

}  // namespace

int DesktopScale(int display) {
    // The monitor's scale as its settings give it, in dots per inch.
    float dpi = 0.0F;
    if (display < 0 || SDL_GetDisplayDPI(display, &dpi, nullptr, nullptr) != 0 ||
        dpi < UnscaledDpi) {
        return 1;
    }
    return static_cast<int>(dpi / UnscaledDpi);
}

}  // namespace vandrel
