// Any bytes at all as a cue file: the loader must neither crash, nor read out of bounds, nor
// allocate without bound, and what it returns must be whole frames of the device's format.

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "shell/audio/cue_decoder.h"
#include "shell/audio/sound_cues.h"
#include "shell/audio/sound_format.h"

namespace {

// The device formats the game can be given: what it asks for, and what other cards offer.
constexpr SDL_AudioSpec Devices[] = {
    vandrel::SoundDeviceSpec(),
    {48000, AUDIO_F32SYS, 2, 0, 512, 0, 0, nullptr, nullptr},
    {22050, AUDIO_U8, 1, 0, 512, 0, 0, nullptr, nullptr},
    {96000, AUDIO_S32SYS, 6, 0, 512, 0, 0, nullptr, nullptr},
};

// SDL comes from the system, built without coverage, so to the fuzzer every WAV encoding looks
// alike and it would keep seeds of one only. A branch for each encoding SDL decodes, and for
// whether the cue came out, keeps a seed of each and so mutates into each of SDL's decoders.
// (Compiled without optimization, so the branches stay branches.)
volatile int sink = 0;

void Classify(const std::uint8_t* data, std::size_t size, bool decoded) {
    const unsigned tag = size >= 22 ? data[20] | data[21] << 8U : 0U;
    if (tag == 0x0001) {
        sink = decoded ? 1 : 2;  // PCM
    } else if (tag == 0x0002) {
        sink = decoded ? 3 : 4;  // MS ADPCM
    } else if (tag == 0x0003) {
        sink = decoded ? 5 : 6;  // IEEE float
    } else if (tag == 0x0006) {
        sink = decoded ? 7 : 8;  // A-law
    } else if (tag == 0x0007) {
        sink = decoded ? 9 : 10;  // mu-law
    } else if (tag == 0x0011) {
        sink = decoded ? 11 : 12;  // IMA ADPCM
    } else if (tag == 0xFFFE) {
        sink = decoded ? 13 : 14;  // extensible
    } else {
        sink = decoded ? 15 : 16;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The last byte picks the device, so every input also tries the conversions.
    const SDL_AudioSpec& device = Devices[size == 0 ? 0 : data[size - 1] % std::size(Devices)];
    const auto samples = vandrel::DecodeCue(data, size, device);
    Classify(data, size, !samples.empty());
    const std::size_t frame = SDL_AUDIO_BITSIZE(device.format) / 8U * device.channels;
    if (samples.size() % frame != 0) {
        std::abort();
    }
    return 0;
}
