#include "shell/video/draw_frame.h"

#include "engine/constants.h"

namespace vandrel {

namespace {

void OutlinedBox(Canvas& canvas, float x1, float y1, float x2, float y2, Colour fill) {
    canvas.FilledBox(x1, y1, x2, y2, fill);
    canvas.Box(x1, y1, x2, y2, Black);
}

}  // namespace

void DrawFrame(Canvas& canvas, const Player& blue, const Player& red, float scaleWidth,
               float formWidth) {
    canvas.Erase();
    // Blocks first, so that the strip and the bars cover a block inside the strip, and Red's
    // block lies over Blue's.
    OutlinedBox(canvas, blue.X, blue.Y, blue.X + BlockSize, blue.Y + BlockSize, PureBlue);
    OutlinedBox(canvas, red.X, red.Y, red.X + BlockSize, red.Y + BlockSize, PureRed);
    canvas.Line(0, StripHeight, formWidth, StripHeight);
    // The bars start one pixel above the window so that their top outline stays out of sight.
    OutlinedBox(canvas, 0, -1, static_cast<float>(blue.Health), StripHeight, PureBlue);
    OutlinedBox(canvas, scaleWidth - static_cast<float>(red.Health), -1, scaleWidth, StripHeight,
                PureRed);
}

}  // namespace vandrel
