#pragma once

#include <string>

namespace vandrel {

// The file of the banner's font, DejaVu Sans: where Debian's fonts-dejavu-core puts it
// (banner_font_debian.cpp), or beside the program, where the Windows game ships it
// (banner_font_beside.cpp).
std::string BannerFontFile();

}  // namespace vandrel
