#include "shell/video/canvas.h"

#include <algorithm>
#include <cmath>

namespace vandrel {

namespace {

// Far-off coordinates are clamped well outside any window, so the int conversion stays defined.
int PixelEdge(float coordinate) {
    const float clamped = std::clamp(coordinate, -1.0e6F, 1.0e6F);
    return static_cast<int>(std::floor(clamped + 0.5F));
}

SDL_Rect BoxRect(float x1, float y1, float x2, float y2) {
    const int left = PixelEdge(std::min(x1, x2));
    const int top = PixelEdge(std::min(y1, y2));
    return SDL_Rect{left, top, PixelEdge(std::max(x1, x2)) - left,
                    PixelEdge(std::max(y1, y2)) - top};
}

}  // namespace

void Canvas::SetColour(Colour colour) {
    SDL_SetRenderDrawColor(renderer_, static_cast<Uint8>(colour & 0xFF),
                           static_cast<Uint8>((colour >> 8) & 0xFF),
                           static_cast<Uint8>((colour >> 16) & 0xFF), SDL_ALPHA_OPAQUE);
}

void Canvas::Erase() {
    int w = 0;
    int h = 0;
    if (background_ != nullptr) {
        SDL_QueryTexture(background_, nullptr, nullptr, &w, &h);
    }
    // The playfield is the renderer's viewport: all of its target, or the frame within a larger
    // drawable.
    SDL_Rect playfield{};
    SDL_RenderGetViewport(renderer_, &playfield);
    // The background colour shows only where the picture does not reach; clearing under an
    // opaque picture that covers everything would double the cost of every frame.
    if (w < playfield.w || h < playfield.h) {
        SetColour(backColour_);
        SDL_RenderFillRect(renderer_, nullptr);
    }
    if (background_ != nullptr) {
        const SDL_Rect where{0, 0, w, h};
        SDL_RenderCopy(renderer_, background_, nullptr, &where);
    }
}

void Canvas::Line(float x1, float y1, float x2, float y2, Colour colour) {
    SetColour(colour);
    SDL_RenderDrawLine(renderer_, PixelEdge(x1), PixelEdge(y1), PixelEdge(x2), PixelEdge(y2));
}

void Canvas::Box(float x1, float y1, float x2, float y2, Colour colour) {
    const SDL_Rect rect = BoxRect(x1, y1, x2, y2);
    if (rect.w > 0 && rect.h > 0) {
        SetColour(colour);
        SDL_RenderDrawRect(renderer_, &rect);
    }
}

void Canvas::FilledBox(float x1, float y1, float x2, float y2, Colour colour) {
    const SDL_Rect rect = BoxRect(x1, y1, x2, y2);
    if (rect.w > 0 && rect.h > 0) {
        SetColour(colour);
        SDL_RenderFillRect(renderer_, &rect);
    }
}

}  // namespace vandrel
