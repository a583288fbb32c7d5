#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vandrel {

// Why no display opened, in a player's words: that neither DISPLAY nor WAYLAND_DISPLAY is set, or
// which of them names a display that cannot be reached, with SDL's reason. SDL's reason alone
// when the user named the drivers.
std::string DisplayFailure(std::string_view sdlReason);

// The displays the environment names, as "DISPLAY=:0 and WAYLAND_DISPLAY=wayland-0"; empty when
// it names none.
std::string NamedDisplays();

// The video drivers to try, comma-separated in SDL's order, leaving out those that show nothing
// (offscreen, dummy) and Wayland where no Wayland session can exist; empty when none is left.
// Nothing when the user named drivers through SDL_VIDEODRIVER: theirs are tried as they asked.
// A preferred driver (the settings file's choice) comes first when it is among them.
std::optional<std::string> VisibleVideoDrivers(std::string_view preferred = {});

}  // namespace vandrel
