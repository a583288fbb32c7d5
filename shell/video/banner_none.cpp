// A build without online play has no SDL2_ttf: only online play shows a banner.
#include <utility>

#include "shell/video/banner.h"

namespace vandrel {

Banner::Banner() = default;

Banner::~Banner() = default;

void Banner::Set(std::vector<std::string> lines) {
    lines_ = std::move(lines);
}

void Banner::Draw(SDL_Renderer*) {}

}  // namespace vandrel
