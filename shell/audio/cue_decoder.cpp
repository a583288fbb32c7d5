#include "shell/audio/cue_decoder.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace vandrel {

namespace {

constexpr std::size_t MaxCueSeconds = 5;
constexpr int MaxRate = 384000;
constexpr int MinRate = 1000;

struct WavBuffer {
    Uint8* samples = nullptr;
    ~WavBuffer() { SDL_FreeWAV(samples); }
};

std::uint32_t ReadLE32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8U |
           static_cast<std::uint32_t>(p[2]) << 16U | static_cast<std::uint32_t>(p[3]) << 24U;
}

// SDL allocates the size a data chunk declares before it reads the chunk, so a few bytes claiming
// gigabytes would cost gigabytes. Walks the chunks the way SDL does, up to the first data chunk.
bool DataChunkFits(const std::uint8_t* bytes, std::size_t size) {
    if (size < 12) {
        return true;  // too short for anything: SDL refuses it
    }
    // A file may start with the form type alone; SDL then reads the first chunk at offset 4.
    std::uint64_t pos = std::memcmp(bytes, "WAVE", 4) == 0 ? 4 : 12;
    while (pos + 8 <= size) {
        const std::uint32_t length = ReadLE32(bytes + pos + 4);
        if (std::memcmp(bytes + pos, "data", 4) == 0) {
            return length <= size - pos - 8;
        }
        pos += 8 + static_cast<std::uint64_t>(length) + (length & 1U);
    }
    return true;  // no data chunk: SDL says so itself
}

// SDL says so in its error text alone; a file refused for want of memory is not a bad file.
void ThrowIfOutOfMemory() {
    if (std::strcmp(SDL_GetError(), "Out of memory") == 0) {
        throw std::bad_alloc();
    }
}

}  // namespace

std::vector<std::uint8_t> DecodeCue(const void* data, std::size_t size,
                                    const SDL_AudioSpec& device) {
    std::vector<std::uint8_t> out;
    if (data == nullptr || size == 0 || size > MaxCueFileBytes) {
        return out;
    }
    if (!DataChunkFits(static_cast<const std::uint8_t*>(data), size)) {
        return out;
    }
    // SDL would otherwise play the part of a cut-short file that is there; a cue cut short is a
    // broken file, and a broken file is silent.
    SDL_SetHintWithPriority(SDL_HINT_WAVE_TRUNCATION, "strict", SDL_HINT_OVERRIDE);
    SDL_AudioSpec spec{};
    WavBuffer wav;
    Uint32 wavLength = 0;
    SDL_ClearError();
    SDL_RWops* source = SDL_RWFromConstMem(data, static_cast<int>(size));
    if (source == nullptr) {
        throw std::bad_alloc();
    }
    if (SDL_LoadWAV_RW(source, 1, &spec, &wav.samples, &wavLength) == nullptr) {
        ThrowIfOutOfMemory();
        return out;
    }
    if (spec.channels < 1 || spec.channels > 8 || spec.freq < MinRate || spec.freq > MaxRate) {
        return out;
    }
    SDL_AudioCVT cvt{};
    if (SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, device.format,
                          device.channels, device.freq) < 0) {
        ThrowIfOutOfMemory();
        return out;
    }
    const std::size_t frameBytes =
        static_cast<std::size_t>(SDL_AUDIO_BITSIZE(spec.format) / 8) * spec.channels;
    const std::size_t length =
        std::min(static_cast<std::size_t>(wavLength) - wavLength % frameBytes,
                 frameBytes * static_cast<std::size_t>(spec.freq) * MaxCueSeconds);
    const std::size_t capacity = length * static_cast<std::size_t>(cvt.len_mult);
    if (length == 0 || capacity > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        return out;
    }
    out.resize(capacity);
    std::copy_n(wav.samples, length, out.begin());
    cvt.buf = out.data();
    cvt.len = static_cast<int>(length);
    if (SDL_ConvertAudio(&cvt) < 0) {
        ThrowIfOutOfMemory();
        out.clear();
        return out;
    }
    out.resize(static_cast<std::size_t>(cvt.len_cvt));
    return out;
}

}  // namespace vandrel
