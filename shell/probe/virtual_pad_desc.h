#pragma once

#include <SDL.h>

namespace vandrel {

// A game controller made up inside the program, with every button and axis SDL knows, for the
// benchmark's copy and the tests: SDL_JoystickAttachVirtualEx plugs it in.
inline SDL_VirtualJoystickDesc VirtualPadDesc(const char* name) {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = name;
    return desc;
}

}  // namespace vandrel
