#pragma once

#include <SDL.h>

#include <cstdint>

namespace vandrel {

// A colour as 0x00BBGGRR: red in the lowest byte.
using Colour = std::uint32_t;

inline constexpr Colour Black = 0x00000000;
inline constexpr Colour PureBlue = 0x00FF0000;
inline constexpr Colour PureRed = 0x000000FF;
inline constexpr Colour DarkGrey = 0x00404040;

// The window's drawing methods, on whatever target the renderer has now.
//
// A box between two corners covers the pixels from the first corner up to, but not including,
// the second, after rounding each to the nearest pixel edge: a block from X to X + 18 is exactly
// 18 pixels wide, and a bar of health 0 covers nothing. A line includes both of its end points.
class Canvas {
  public:
    Canvas(SDL_Renderer* renderer, SDL_Texture* background, Colour backColour, Colour foreColour)
        : renderer_(renderer),
          background_(background),
          backColour_(backColour),
          foreColour_(foreColour) {}

    // Erases all drawing: the background colour, then the background picture at its own size.
    void Erase();
    void Line(float x1, float y1, float x2, float y2) { Line(x1, y1, x2, y2, foreColour_); }
    void Line(float x1, float y1, float x2, float y2, Colour colour);
    void Box(float x1, float y1, float x2, float y2, Colour colour);
    void FilledBox(float x1, float y1, float x2, float y2, Colour colour);

  private:
    void SetColour(Colour colour);

    SDL_Renderer* renderer_;
    SDL_Texture* background_;
    Colour backColour_;
    Colour foreColour_;
};

}  // namespace vandrel
