// Any bytes at all as a cue file: the loader must neither crash, nor read out of bounds, nor
// allocate without bound, and what it returns must be whole frames of the device's format.

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "shell/sound_cues.h"

namespace {

// The device formats the game can be given: what it asks for, and what other cards offer.
constexpr SDL_AudioSpec Devices[] = {
    {44100, AUDIO_S16SYS, 2, 0, 512, 0, 0, nullptr, nullptr},
    {48000, AUDIO_F32SYS, 2, 0, 512, 0, 0, nullptr, nullptr},
    {22050, AUDIO_U8, 1, 0, 512, 0, 0, nullptr, nullptr},
    {96000, AUDIO_S32SYS, 6, 0, 512, 0, 0, nullptr, nullptr},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The last byte picks the device, so every input also tries the conversions.
    const SDL_AudioSpec& device = Devices[size == 0 ? 0 : data[size - 1] % std::size(Devices)];
    const auto samples = vandrel::DecodeCue(data, size, device);
    const std::size_t frame = SDL_AUDIO_BITSIZE(device.format) / 8U * device.channels;
    if (samples.size() % frame != 0) {
        std::abort();
    }
    return 0;
}
