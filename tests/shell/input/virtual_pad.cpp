/*
 * Implements the in-process controller on SDL's virtual joysticks: the constructor attaches and
 * opens it, the setters feed its inputs, and SDL calls back into OnRumble. Failures to attach or
 * open are recorded as test failures and leave joystick_ null, which Unplug takes as nothing to
 * do.
 */
#include "tests/shell/input/virtual_pad.h"

#include <gtest/gtest.h>

#include "shell/probe/virtual_pad_desc.h"

namespace vandrel::test {

VirtualPad::VirtualPad() {
    SDL_VirtualJoystickDesc desc = VirtualPadDesc("Virtual test pad");
    // SDL hands this pointer back to OnRumble, so the object has to stay at one address while
    // attached.
    desc.userdata = this;
    desc.Rumble = &VirtualPad::OnRumble;
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0) {
        ADD_FAILURE() << "cannot attach a virtual pad: " << SDL_GetError();
        return;
    }
    joystick_ = SDL_JoystickOpen(index);
    if (joystick_ == nullptr) {
        ADD_FAILURE() << "cannot open the virtual pad: " << SDL_GetError();
        return;
    }
    id_ = SDL_JoystickInstanceID(joystick_);
}

void VirtualPad::Unplug() {
    if (joystick_ == nullptr) {
        return;
    }
    // Device indices shift as pads come and go; the instance id does not.
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (SDL_JoystickGetDeviceInstanceID(i) == id_) {
            SDL_JoystickDetachVirtual(i);
            break;
        }
    }
    SDL_JoystickClose(joystick_);
    // Makes a second Unplug, such as the destructor's after an explicit one, return at once.
    joystick_ = nullptr;
}

void VirtualPad::SetButton(SDL_GameControllerButton button, bool down) {
    // SDL passes the new state on at its next joystick update, so events appear only after the
    // test pumps or polls.
    SDL_JoystickSetVirtualButton(joystick_, button, down ? SDL_PRESSED : SDL_RELEASED);
}

void VirtualPad::SetAxis(SDL_GameControllerAxis axis, Sint16 value) {
    SDL_JoystickSetVirtualAxis(joystick_, axis, value);
}

int VirtualPad::OnRumble(void* self, Uint16 low, Uint16 high) {
    static_cast<VirtualPad*>(self)->rumbles.push_back({low, high});
    return 0;
}

}  // namespace vandrel::test
