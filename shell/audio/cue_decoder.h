#pragma once

#include <SDL_audio.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "shell/audio/sound_format.h"

namespace vandrel {

// Decodes a WAV file's bytes into samples in the device's format, at most its first five
// seconds. Anything that is not a whole, playable WAV of at most MaxCueFileBytes gives an empty
// result. Throws std::bad_alloc when memory runs out, its own or SDL's, as that says nothing
// about the file.
std::vector<std::uint8_t> DecodeCue(const void* data, std::size_t size,
                                    const SDL_AudioSpec& device);

}  // namespace vandrel
