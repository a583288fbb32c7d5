#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vandrel {

// Decodes a WAV file's bytes into samples in the device's format, at most its first five
// seconds. Anything that is not a whole, playable WAV of at most 2 MiB gives an empty result.
std::vector<std::uint8_t> DecodeCue(const void* data, std::size_t size,
                                    const SDL_AudioSpec& device);

// The program's directory without a trailing separator, or "" where SDL cannot tell.
std::string ProgramDirectory();

// Plays one sound at a time through one audio device opened for the whole run; a new cue cuts
// off the one playing. Without an audio device, or without a playable file, the game is silent.
class SoundCues {
  public:
    SoundCues();
    ~SoundCues();
    SoundCues(const SoundCues&) = delete;
    SoundCues& operator=(const SoundCues&) = delete;

    // name begins with the separator: "/hitwall.wav". The file is read anew at every cue.
    void PlayCue(std::string_view name);
    bool HasDevice() const { return device_ != 0; }

  private:
    struct DecodedCue {
        std::string name;
        std::vector<std::uint8_t> file;     // the bytes last read for this name
        std::vector<std::uint8_t> samples;  // those bytes in the device's format
    };

    SDL_AudioDeviceID device_ = 0;
    SDL_AudioSpec spec_{};
    std::vector<DecodedCue> decoded_;
};

}  // namespace vandrel
