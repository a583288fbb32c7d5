/*
 * Fits the playfield into a drawable at a whole scale, then turns the renderer to it. PlaceFrame
 * only computes, taking its upper limit from LargestScaleWithin. AimAtFrame applies the result as
 * renderer state, which later drawing inherits.
 */
#include "shell/video/frame_placement.h"

#include <algorithm>

#include "shell/video/window_options.h"

namespace vandrel {

int LargestScaleWithin(int width, int height) {
    // Division rounds down and the tighter side decides: 1400 x 800 gives min(3, 2) = 2.
    return std::max(1, std::min(width / DesignWidth, height / DesignHeight));
}

Viewport PlaceFrame(int drawableWidth, int drawableHeight, bool fullscreen, int requestedScale) {
    const int largest = LargestScaleWithin(drawableWidth, drawableHeight);
    // The clamp needs largest to be at least 1, which LargestScaleWithin ensures.
    const int scale = fullscreen || requestedScale == AutoScale
                          ? largest
                          : std::clamp(requestedScale, 1, largest);
    const int width = DesignWidth * scale;
    const int height = DesignHeight * scale;
    return Viewport{std::max(0, (drawableWidth - width) / 2),
                    std::max(0, (drawableHeight - height) / 2), width, height, scale};
}

void AimAtFrame(SDL_Renderer* renderer, const Viewport& frame) {
    int drawableWidth = 0;
    int drawableHeight = 0;
    SDL_GetRendererOutputSize(renderer, &drawableWidth, &drawableHeight);
    // The viewport is in drawable pixels only while the scale is 1.
    SDL_RenderSetScale(renderer, 1, 1);
    if (frame.width < drawableWidth || frame.height < drawableHeight) {
        SDL_RenderSetViewport(renderer, nullptr);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, SDL_ALPHA_OPAQUE);
        SDL_RenderClear(renderer);
    }
    const SDL_Rect where{frame.x, frame.y, frame.width, frame.height};
    SDL_RenderSetViewport(renderer, &where);
    // From here on, drawing uses playfield coordinates from the frame's corner.
    SDL_RenderSetScale(renderer, static_cast<float>(frame.scale), static_cast<float>(frame.scale));
}

}  // namespace vandrel
