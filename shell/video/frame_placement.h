#pragma once

#include <SDL.h>

#include "engine/constants.h"

namespace vandrel {

// Where the finished frame lands in the drawable, in drawable pixels: scale drawable pixels to
// each playfield pixel, a whole number so that every pixel stays crisp.
struct Viewport {
    int x = 0;
    int y = 0;
    int width = DesignWidth;
    int height = DesignHeight;
    int scale = 1;

    bool operator==(const Viewport&) const = default;
};

// The largest whole scale at which the playfield fits the area, and never less than 1.
int LargestScaleWithin(int width, int height);

// In a window, the frame is shown at the requested scale (in drawable pixels; AutoScale for the
// largest), lowered only when it does not fit. In fullscreen it is as large as fits. Either way it
// is centred, with the rest of the drawable black; a drawable smaller than the playfield shows
// its top left corner, as a small window always did.
Viewport PlaceFrame(int drawableWidth, int drawableHeight, bool fullscreen, int requestedScale);

// Points the renderer's drawing at the frame within the drawable, at the frame's scale, and
// blackens the rest of the drawable, if any.
void AimAtFrame(SDL_Renderer* renderer, const Viewport& frame);

}  // namespace vandrel
