#pragma once

#include <string>

namespace vandrel {

// The video drivers to try, in SDL's order, leaving out those that show nothing (offscreen,
// dummy) and Wayland where no Wayland session can exist. Empty when the user named drivers
// through SDL_VIDEODRIVER: then theirs are tried as they asked.
std::string VisibleVideoDrivers();

}  // namespace vandrel
