#pragma once

#include <SDL.h>

#include <memory>

namespace vandrel {

// The one sound device of the run, opened on a thread of its own: a sound server that takes the
// connection and never answers holds up that thread alone, never a tick, an event or the exit.
// The device plays cues in the format of sound_format.h, from a queue.
class SoundDevice {
  public:
    // Starts the opening and returns at once.
    SoundDevice();
    ~SoundDevice();
    SoundDevice(const SoundDevice&) = delete;
    SoundDevice& operator=(const SoundDevice&) = delete;

    // The open device; 0 while it is still being opened, and for good where it cannot be.
    SDL_AudioDeviceID Id();
    const SDL_AudioSpec& Spec() const { return spec_; }

    // Closes the device. One still being opened is left to its thread, which closes it itself if
    // it ever opens; then false: that thread is inside SDL, so SDL must not be shut down under it.
    bool Close();

  private:
    struct Opening;
    static void Open(Opening& opening);

    std::shared_ptr<Opening> opening_;  // shared with the opening thread; empty once settled
    SDL_AudioDeviceID id_ = 0;
    SDL_AudioSpec spec_{};
    bool sdlInUse_ = false;
};

}  // namespace vandrel
