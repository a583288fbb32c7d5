#pragma once

#include <SDL.h>

#include <vector>

namespace vandrel::test {

// A game controller that exists only inside this process, through SDL's virtual joysticks: it is
// plugged in on construction and pulled out on Unplug or destruction, and each rumble SDL asks of
// it is written down.
class VirtualPad {
  public:
    struct Rumble {
        Uint16 low;
        Uint16 high;
    };

    VirtualPad();
    ~VirtualPad() { Unplug(); }
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    void Unplug();
    void SetButton(SDL_GameControllerButton button, bool down);
    void SetAxis(SDL_GameControllerAxis axis, Sint16 value);
    SDL_JoystickID Id() const { return id_; }

    std::vector<Rumble> rumbles;

  private:
    static int OnRumble(void* self, Uint16 low, Uint16 high);

    SDL_Joystick* joystick_ = nullptr;
    SDL_JoystickID id_ = -1;
};

}  // namespace vandrel::test
