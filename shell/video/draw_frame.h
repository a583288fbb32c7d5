#pragma once

#include "engine/constants.h"
#include "engine/player.h"
#include "shell/video/canvas.h"

namespace vandrel {

// Twips, the unit of the window's outer width: 15 to a pixel.
inline constexpr float TwipsPerPixel = 15;
// The window's outer width in twips at the design size, with a fixed single border of three
// pixels a side: 6600. What the window would pass to DrawFrame where it cannot read its border.
inline constexpr float DesignOuterWidth = (DesignWidth + 2 * 3) * TwipsPerPixel;

// Redraws the whole playfield from the two players alone. scaleWidth is the inner width in
// pixels; formWidth is the window's outer width, used only as the far end of the strip line.
void DrawFrame(Canvas& canvas, const Player& blue, const Player& red, float scaleWidth,
               float formWidth);

}  // namespace vandrel
