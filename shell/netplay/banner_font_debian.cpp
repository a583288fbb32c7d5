/*
 * Gives a fixed absolute path, without checking that the file exists.
 */
#include "shell/netplay/banner_font.h"

namespace vandrel {

std::string BannerFontFile() {
    return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

}  // namespace vandrel
