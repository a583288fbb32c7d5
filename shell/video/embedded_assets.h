#pragma once

#include <span>

// The pictures and the icon, built into the executable.
namespace vandrel::embedded {
extern const std::span<const unsigned char> BackgroundJpeg;
extern const std::span<const unsigned char> BlueWinsJpeg;
extern const std::span<const unsigned char> RedWinsJpeg;
extern const std::span<const unsigned char> IconIco;
}  // namespace vandrel::embedded
