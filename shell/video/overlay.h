#pragma once

#include <SDL.h>

namespace vandrel {

// Something the window draws over the frame, in the playfield's own pixels: online play's
// banner. The online game brings its own, so that the window itself needs no font library.
class Overlay {
  public:
    Overlay() = default;
    Overlay(const Overlay&) = delete;
    Overlay& operator=(const Overlay&) = delete;
    virtual ~Overlay() = default;

    virtual void Draw(SDL_Renderer* renderer) = 0;
};

}  // namespace vandrel
