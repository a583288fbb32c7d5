#pragma once

namespace vandrel {

// How many of a display's pixels its desktop gives each pixel of a program that it does not
// scale: 2 on a desktop at 200 %, and 1 at 125 % or 150 %, since only a whole number keeps every
// pixel sharp. Windows leaves that scaling to a program that says it does its own (the game's
// manifest does), and SDL then sizes the window and its drawable alike in the monitor's pixels;
// elsewhere the window system scales the window and hands over a larger drawable, and this is 1.
int DesktopScale(int display);

}  // namespace vandrel
