#include "shell/sound_cues.h"

#include <cstdio>
#include <limits>
#include <memory>

namespace vandrel {

namespace {

// Far beyond any cue of the game, and small enough that a hostile header cannot make
// conversion allocate without bound.
constexpr std::size_t MaxFileBytes = 16U << 20U;
constexpr int MaxRate = 384000;
constexpr int MinRate = 1000;

// A small buffer lets a new cue cut the old one off within milliseconds.
constexpr Uint16 DeviceFrames = 512;

struct WavBuffer {
    Uint8* samples = nullptr;
    ~WavBuffer() { SDL_FreeWAV(samples); }
};

std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    SDL_RWops* file = SDL_RWFromFile(path.c_str(), "rb");
    if (file == nullptr) {
        return bytes;
    }
    const Sint64 size = SDL_RWsize(file);
    if (size > 0 && static_cast<std::uint64_t>(size) <= MaxFileBytes) {
        bytes.resize(static_cast<std::size_t>(size));
        if (SDL_RWread(file, bytes.data(), 1, bytes.size()) != bytes.size()) {
            bytes.clear();
        }
    }
    SDL_RWclose(file);
    return bytes;
}

}  // namespace

std::vector<std::uint8_t> DecodeCue(const void* data, std::size_t size, const SDL_AudioSpec& device) {
    std::vector<std::uint8_t> out;
    if (data == nullptr || size == 0 || size > MaxFileBytes) {
        return out;
    }
    SDL_AudioSpec spec{};
    WavBuffer wav;
    Uint32 length = 0;
    SDL_RWops* source = SDL_RWFromConstMem(data, static_cast<int>(size));
    if (SDL_LoadWAV_RW(source, 1, &spec, &wav.samples, &length) == nullptr) {
        return out;
    }
    if (spec.channels < 1 || spec.channels > 8 || spec.freq < MinRate || spec.freq > MaxRate) {
        return out;
    }
    SDL_AudioCVT cvt{};
    if (SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, device.format,
                          device.channels, device.freq) < 0) {
        return out;
    }
    const std::size_t frameBytes =
        static_cast<std::size_t>(SDL_AUDIO_BITSIZE(spec.format) / 8) * spec.channels;
    length -= length % static_cast<Uint32>(frameBytes);
    const std::size_t capacity = static_cast<std::size_t>(length) * static_cast<std::size_t>(cvt.len_mult);
    if (length == 0 || capacity > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        return out;
    }
    out.resize(capacity);
    std::copy(wav.samples, wav.samples + length, out.begin());
    cvt.buf = out.data();
    cvt.len = static_cast<int>(length);
    if (SDL_ConvertAudio(&cvt) < 0) {
        out.clear();
        return out;
    }
    out.resize(static_cast<std::size_t>(cvt.len_cvt));
    return out;
}

std::string ProgramDirectory() {
    std::unique_ptr<char, decltype(&SDL_free)> base(SDL_GetBasePath(), &SDL_free);
    if (base == nullptr) {
        return {};
    }
    std::string path(base.get());
    while (!path.empty() && (path.back() == '/' || path.back() == '\\')) {
        path.pop_back();
    }
    return path;
}

SoundCues::SoundCues() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return;  // no sound on this machine: a silent game
    }
    SDL_AudioSpec wanted{};
    wanted.freq = 44100;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = DeviceFrames;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &spec_, 0);
    if (device_ == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    SDL_PauseAudioDevice(device_, 0);
}

SoundCues::~SoundCues() {
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void SoundCues::PlayCue(std::string_view name) {
    if (device_ == 0) {
        return;
    }
    const std::string path = ProgramDirectory().append(name);
    const std::vector<std::uint8_t> file = ReadFile(path);
    const std::vector<std::uint8_t> samples = DecodeCue(file.data(), file.size(), spec_);
    // The cue that cannot be played still stops the one before: it asked for silence.
    SDL_ClearQueuedAudio(device_);
    if (!samples.empty()) {
        SDL_QueueAudio(device_, samples.data(), static_cast<Uint32>(samples.size()));
    }
}

}  // namespace vandrel
