#include "shell/input/gamepads.h"

#include <algorithm>
#include <cstdio>

#include "shell/input/pad_mappings.h"
#include "shell/input/pad_stick.h"
#include "shell/input/queued_events.h"

namespace vandrel {

namespace {

constexpr Uint16 RumbleLow = 0x6000;   // the heavy motor, gently
constexpr Uint16 RumbleHigh = 0xC000;  // the light motor, firmly: a short knock
constexpr Uint32 RumbleMilliseconds = 80;
// SDL numbers the game controller events in one block, below the touch events.
constexpr Uint32 FirstControllerEvent = SDL_CONTROLLERAXISMOTION;
constexpr Uint32 LastControllerEvent = SDL_FINGERDOWN - 1;

// In the order of Directions.
constexpr std::array<SDL_GameControllerButton, 4> DpadButtons{
    SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_CONTROLLER_BUTTON_DPAD_LEFT,
    SDL_CONTROLLER_BUTTON_DPAD_RIGHT};

SDL_GameControllerButton DpadButton(Direction direction) {
    return DpadButtons[static_cast<std::size_t>(direction)];
}

std::optional<Direction> DpadDirection(Uint8 button) {
    for (const Direction direction : Directions) {
        if (DpadButton(direction) == button) {
            return direction;
        }
    }
    return std::nullopt;
}

}  // namespace

Gamepads::Subsystem::Subsystem() {
    // Left to itself SDL reads the pads at every look for events, and while a pad is plugged in
    // it stops sleeping in its wait and looks every millisecond. The game reads them itself, at
    // each tick and each repeat: a press counts at the next tick whenever it came.
    SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        std::fprintf(stderr, "vandrel: no gamepads: %s\n", SDL_GetError());
    }
}

Gamepads::Subsystem::~Subsystem() {
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

Gamepads::Gamepads(const GamepadOptions& settings, Sink sink)
    : settings_(settings), sink_(std::move(sink)), seats_(settings.seats) {
    // SDL has read its built-in mappings and SDL_GAMECONTROLLERCONFIG by now; a pad this file
    // maps that SDL could not arrives as an event like any other. SDL keeps the environment's
    // mapping of a pad over the file's: the environment speaks for this one run.
    if (!settings_.mappings.empty()) {
        AddPadMappings(settings_.mappings);
    }
}

Gamepads::~Gamepads() = default;

bool Gamepads::HandleEvent(const SDL_Event& event, Time now) {
    switch (event.type) {
        case SDL_CONTROLLERDEVICEADDED: Open(event.cdevice.which, now); return true;
        case SDL_CONTROLLERDEVICEREMOVED: Close(event.cdevice.which); return true;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            Pad* pad = Find(event.cbutton.which);
            if (pad == nullptr || !pad->seat) {
                return true;
            }
            const bool down = event.cbutton.state == SDL_PRESSED;
            if (const std::optional<Direction> direction = DpadDirection(event.cbutton.button)) {
                pad->dpad[static_cast<std::size_t>(*direction)] = down;
                Update(*pad, now);
            } else if (down && (event.cbutton.button == SDL_CONTROLLER_BUTTON_START ||
                                event.cbutton.button == SDL_CONTROLLER_BUTTON_A)) {
                sink_(*pad->seat, std::nullopt, now);
            }
            return true;
        }
        case SDL_CONTROLLERAXISMOTION: {
            Pad* pad = Find(event.caxis.which);
            if (pad == nullptr || !pad->seat) {
                return true;
            }
            if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) {
                pad->stickX = StickSide(event.caxis.value, pad->stickX);
            } else if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) {
                pad->stickY = StickSide(event.caxis.value, pad->stickY);
            } else {
                return true;
            }
            Update(*pad, now);
            return true;
        }
        default: return false;
    }
}

void Gamepads::Open(int deviceIndex, Time now) {
    SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
    if (controller == nullptr) {
        return;
    }
    const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
    if (Find(id) != nullptr) {
        SDL_GameControllerClose(controller);  // SDL reports a pad again when its mapping changes
        return;
    }
    Pad& pad = pads_.emplace_back(Pad{.id = id,
                                      .controller = {controller, {}},
                                      .seat = seats_.Take(),
                                      .directions = HeldDirections(settings_)});
    SDL_GameControllerSetPlayerIndex(controller, pad.seat ? static_cast<int>(*pad.seat) : -1);
    if (pad.seat) {
        // A direction already held as the pad arrives counts as pressed now: its press came
        // before SDL had the pad to report it for.
        for (const Direction direction : Directions) {
            pad.dpad[static_cast<std::size_t>(direction)] =
                SDL_GameControllerGetButton(controller, DpadButton(direction)) != 0;
        }
        pad.stickX = StickSide(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX), 0);
        pad.stickY = StickSide(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY), 0);
        Update(pad, now);
    }
}

void Gamepads::Close(SDL_JoystickID id) {
    const auto pad =
        std::find_if(pads_.begin(), pads_.end(), [&](const Pad& p) { return p.id == id; });
    if (pad == pads_.end()) {
        return;
    }
    if (pad->seat) {
        seats_.Free(*pad->seat);
    }
    pads_.erase(pad);  // its repeats go with it
}

Gamepads::Pad* Gamepads::Find(SDL_JoystickID id) {
    const auto pad =
        std::find_if(pads_.begin(), pads_.end(), [&](const Pad& p) { return p.id == id; });
    return pad == pads_.end() ? nullptr : &*pad;
}

std::optional<Seat> Gamepads::SeatOf(SDL_JoystickID id) const {
    for (const Pad& pad : pads_) {
        if (pad.id == id) {
            return pad.seat;
        }
    }
    return std::nullopt;
}

void Gamepads::Update(Pad& pad, Time now) {
    const HeldDirections::Held stick{pad.stickY<0, pad.stickY> 0, pad.stickX<0, pad.stickX> 0};
    HeldDirections::Held held{};
    for (std::size_t i = 0; i < held.size(); ++i) {
        held[i] = pad.dpad[i] || stick[i];
    }
    pad.directions.Hold(held, now, PushFor(*pad.seat, now));
}

HeldDirections::Push Gamepads::PushFor(Seat seat, Time now) {
    return [this, seat, now](Direction direction) { sink_(seat, direction, now); };
}

void Gamepads::Poll(Time now) {
    // Pads come, go and move only here; their events are taken in order, before any repeat, so a
    // direction let go since the last look gives no repeat after it.
    SDL_GameControllerUpdate();
    TakeQueuedEvents(FirstControllerEvent, LastControllerEvent,
                     [&](const SDL_Event& event) { HandleEvent(event, now); });
    for (Pad& pad : pads_) {
        if (pad.seat) {
            pad.directions.Repeat(now, PushFor(*pad.seat, now));
        }
    }
}

Gamepads::Time Gamepads::NextRepeat() const {
    Time next = PadRepeat::Never;
    for (const Pad& pad : pads_) {
        next = std::min(next, pad.directions.Next());
    }
    return next;
}

void Gamepads::Rumble(Seat seat) {
    if (!settings_.rumble) {
        return;
    }
    for (Pad& pad : pads_) {
        if (pad.seat == seat) {
            SDL_GameControllerRumble(pad.controller.get(), RumbleLow, RumbleHigh,
                                     RumbleMilliseconds);  // a pad without motors just doesn't
        }
    }
}

}  // namespace vandrel
