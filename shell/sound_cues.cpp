#include "shell/sound_cues.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <system_error>
#include <utility>

#include "shell/sound_format.h"

namespace vandrel {

namespace {

// A cue is read, decoded and converted on the game's thread at the tick that asks for it, so a
// big file beside the game must not stall the ticks: 2 MiB is twelve seconds of CD sound, far
// beyond the game's own cues of under half a second, and longer sounds are cut to 5 s.
constexpr std::size_t MaxFileBytes = 2U << 20U;
constexpr std::size_t MaxCueSeconds = 5;
constexpr int MaxRate = 384000;
constexpr int MinRate = 1000;

// A small buffer lets a new cue cut the old one off within milliseconds.

struct WavBuffer {
    Uint8* samples = nullptr;
    ~WavBuffer() { SDL_FreeWAV(samples); }
};

std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    // Only a plain file: opening a pipe named like the cue would wait for a writer and stall the
    // game at its next wall hit, and a device could be read without end.
    std::error_code error;
    const std::filesystem::path where(std::u8string(path.begin(), path.end()));  // SDL's UTF-8
    if (!std::filesystem::is_regular_file(where, error)) {
        return bytes;
    }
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

}  // namespace

std::vector<std::uint8_t> DecodeCue(const void* data, std::size_t size,
                                    const SDL_AudioSpec& device) {
    std::vector<std::uint8_t> out;
    if (data == nullptr || size == 0 || size > MaxFileBytes) {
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
    SDL_RWops* source = SDL_RWFromConstMem(data, static_cast<int>(size));
    if (SDL_LoadWAV_RW(source, 1, &spec, &wav.samples, &wavLength) == nullptr) {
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
    const SDL_AudioSpec wanted = SoundDeviceSpec();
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
    std::vector<std::uint8_t> file = ReadFile(ProgramDirectory().append(name));
    auto cue = std::find_if(decoded_.begin(), decoded_.end(),
                            [name](const DecodedCue& known) { return known.name == name; });
    if (cue == decoded_.end()) {
        cue = decoded_.insert(decoded_.end(), DecodedCue{std::string(name), {}, {}});
    }
    // The file is read at every cue, so a changed file is heard at once; converting it again is
    // the costly part, and is done only when its bytes differ from the last time.
    if (cue->samples.empty() || cue->file != file) {
        cue->samples = DecodeCue(file.data(), file.size(), spec_);
        cue->file = std::move(file);
    }
    // The cue that cannot be played still stops the one before: it asked for silence.
    SDL_ClearQueuedAudio(device_);
    if (!cue->samples.empty()) {
        SDL_QueueAudio(device_, cue->samples.data(), static_cast<Uint32>(cue->samples.size()));
    }
}

}  // namespace vandrel
