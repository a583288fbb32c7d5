#pragma once

#include <optional>
#include <string>

namespace vandrel {

// The video drivers to try, comma-separated in SDL's order, leaving out those that show nothing
// (offscreen, dummy) and Wayland where no Wayland session can exist; empty when none is left.
// Nothing when the user named drivers through SDL_VIDEODRIVER: theirs are tried as they asked.
std::optional<std::string> VisibleVideoDrivers();

}  // namespace vandrel
