#pragma once

#include <string>

namespace vandrel {

// A requested scale of AutoScale means the largest whole scale that fits the display.
inline constexpr int AutoScale = 0;

// How the game is shown. None of it changes the rules: they always see the 434 × 386 playfield.
struct WindowOptions {
    int scale = 1;  // screen pixels per playfield pixel, or AutoScale
    bool fullscreen = false;
    std::string driver;  // the video driver to try first; empty for SDL's own choice
};

}  // namespace vandrel
