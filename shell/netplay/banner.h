#pragma once

#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/video/overlay.h"

struct _TTF_Font;

namespace vandrel {

// Lines of text over the dimmed playfield, for online play's messages: waiting, joining, the
// countdown, an interrupted link, a leave. Drawn by SDL_ttf in DejaVu Sans: Debian's, which the
// package depends on, or the copy beside the Windows game; without the font the banner stays
// away and the messages are on standard error alone.
class Banner final : public Overlay {
  public:
    Banner();
    ~Banner() override;

    // Nothing for no banner.
    void Set(std::vector<std::string> lines);
    bool Shown() const { return !lines_.empty(); }
    // Dims the playfield and draws the lines in its middle, in the playfield's own pixels.
    void Draw(SDL_Renderer* renderer) override;

  private:
    struct TextureDeleter {
        void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
    };
    _TTF_Font* font_ = nullptr;
    bool started_ = false;
    std::vector<std::string> lines_;
    std::vector<std::unique_ptr<SDL_Texture, TextureDeleter>> textures_;  // of lines_, once drawn
};

}  // namespace vandrel
