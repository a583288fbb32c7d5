/*
 * Fits the fixed-size design frame into the drawable area at a whole-number scale and centres it
 * there.
 */
#include "shell/presentation.h"

#include <algorithm>

#include "shell/options.h"

namespace vandrel {

int LargestScaleWithin(int width, int height) {
    // The floor of 1 covers a drawable smaller than the design, and keeps clamp's upper bound in
    // PlaceFrame from dropping below its lower one.
    return std::max(1, std::min(width / DesignWidth, height / DesignHeight));
}

Viewport PlaceFrame(int drawableWidth, int drawableHeight, bool fullscreen, int requestedScale) {
    const int largest = LargestScaleWithin(drawableWidth, drawableHeight);
    const int scale = fullscreen || requestedScale == AutoScale
                          ? largest
                          : std::clamp(requestedScale, 1, largest);
    const int width = DesignWidth * scale;
    const int height = DesignHeight * scale;
    return Viewport{std::max(0, (drawableWidth - width) / 2),
                    std::max(0, (drawableHeight - height) / 2), width, height, scale};
}

}  // namespace vandrel
