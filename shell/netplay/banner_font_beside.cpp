#include <SDL.h>

#include "shell/netplay/banner_font.h"

namespace vandrel {

namespace {

constexpr const char* FontName = "DejaVuSans.ttf";

}  // namespace

std::string BannerFontFile() {
    char* folder = SDL_GetBasePath();  // with its separator at the end
    if (folder == nullptr) {
        return FontName;
    }
    std::string file = std::string(folder) + FontName;
    SDL_free(folder);
    return file;
}

}  // namespace vandrel
