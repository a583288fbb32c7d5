#pragma once

#include "engine/player.h"
#include "shell/canvas.h"

namespace vandrel {

// Redraws the whole playfield from the two players alone. scaleWidth is the inner width in
// pixels; formWidth is the window's outer width, used only as the far end of the strip line.
void DrawFrame(Canvas& canvas, const Player& blue, const Player& red, float scaleWidth,
               float formWidth);

}  // namespace vandrel
