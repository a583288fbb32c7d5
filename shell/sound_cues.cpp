#include "shell/sound_cues.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <numbers>
#include <utility>

#include "shell/cue_file.h"
#include "shell/sound_format.h"

namespace vandrel {

namespace {

constexpr std::size_t MaxCueSeconds = 5;
constexpr int MaxRate = 384000;
constexpr int MinRate = 1000;
constexpr std::size_t FrameBytes = SoundChannels * SoundSampleBytes;

// cos(x) for x in [0, pi] by its series, which by the 13th term is closer than a float can tell.
// std::cos cannot make a table before the game starts, and calling it at start-up brings some
// 300 KiB of the maths library into memory for this one table.
constexpr double Cosine(double x) {
    constexpr int Terms = 13;
    double term = 1;
    double sum = 1;
    for (int n = 1; n < Terms; ++n) {
        term *= -x * x / static_cast<double>((2 * n - 1) * (2 * n));
        sum += term;
    }
    return sum;
}

// The cut-off cue's gain, frame by frame: a half cosine from 1 down. It leaves the old cue's slope
// as it was and lands on zero without a corner.
constexpr std::array<float, SoundCues::FadeFrames> FadeCurve() {
    std::array<float, SoundCues::FadeFrames> fade{};
    for (std::size_t i = 0; i < fade.size(); ++i) {
        const double x = static_cast<double>(i + 1) / static_cast<double>(fade.size() + 1);
        fade[i] = static_cast<float>(0.5 + 0.5 * Cosine(std::numbers::pi * x));
    }
    return fade;
}

constexpr std::array<float, SoundCues::FadeFrames> Fade = FadeCurve();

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

SoundCues::SoundCues(Decoder decode) : directory_(ProgramDirectory()), decode_(std::move(decode)) {
    if (!decode_) {
        decode_ = [](const Samples& file, const SDL_AudioSpec& device) {
            return DecodeCue(file.data(), file.size(), device);
        };
    }
    if (!directory_) {
        // Any other directory is one the game was not put in, and its files are not the game's.
        const std::string reason = SDL_GetError();
        std::fprintf(stderr, "vandrel: no sound: cannot find the program's own directory%s%s\n",
                     reason.empty() ? "" : ": ", reason.c_str());
        return;
    }
    device_.emplace();
}

const SoundCues::DecodedCue& SoundCues::Decoded(std::string_view name) {
    Samples file = ReadCueFile(*directory_ + std::string(name));
    auto cue = std::find_if(decoded_.begin(), decoded_.end(),
                            [name](const DecodedCue& known) { return known.name == name; });
    // The file is read at every cue, so a changed file is heard at once; decoding it is the costly
    // part, and is done once for the same bytes, whether they played or were refused.
    if (cue == decoded_.end() || cue->file != file) {
        auto samples = std::make_shared<const Samples>(decode_(file, device_->Spec()));
        if (cue == decoded_.end()) {
            cue = decoded_.insert(decoded_.end(), DecodedCue{std::string(name), {}, {}});
        }
        cue->file = std::move(file);
        cue->samples = std::move(samples);
    }
    return *cue;
}

void SoundCues::PlayCue(std::string_view name) {
    const SDL_AudioDeviceID device = device_ ? device_->Id() : 0;
    if (device == 0) {
        return;
    }
    std::shared_ptr<const Samples> samples;
    try {
        samples = Decoded(name).samples;
    } catch (const std::bad_alloc&) {
        // Silence, like any cue that cannot be played; nothing is remembered, so the next cue
        // tries again.
    }
    // The cue that cannot be played still stops the one before: it asked for silence.
    Queue(device, samples != nullptr && !samples->empty() ? samples : nullptr);
}

std::size_t SoundCues::Unplayed(std::size_t left, Frames& to) const {
    const std::size_t rest = queued_.cue ? queued_.cue->size() - queued_.restFrom : 0;
    if (left > queued_.headBytes + rest) {
        return 0;  // not what was queued here: nothing known to fade
    }
    // What is left is the end of head-then-rest.
    const std::size_t bytes = std::min(left / FrameBytes, FadeFrames) * FrameBytes;
    auto* out = reinterpret_cast<std::uint8_t*>(to.data());
    std::size_t at = queued_.headBytes + rest - left;
    std::size_t copied = 0;
    if (at < queued_.headBytes) {
        copied = std::min(bytes, queued_.headBytes - at);
        std::memcpy(out, reinterpret_cast<const std::uint8_t*>(queued_.head.data()) + at, copied);
        at += copied;
    }
    if (copied < bytes) {
        std::memcpy(out + copied, queued_.cue->data() + queued_.restFrom + (at - queued_.headBytes),
                    bytes - copied);
    }
    return bytes;
}

void SoundCues::Queue(SDL_AudioDeviceID device, const std::shared_ptr<const Samples>& cue) {
    // Locked, the device takes nothing from the queue, so what is left of the old cue is known
    // to the sample and its fade joins on to what the device already has.
    SDL_LockAudioDevice(device);
    Frames tail{};
    const std::size_t tailBytes = Unplayed(SDL_GetQueuedAudioSize(device), tail);
    SDL_ClearQueuedAudio(device);

    Queued next;
    next.cue = cue;
    const std::size_t cueBytes = cue ? cue->size() : 0;
    next.headBytes = tailBytes;
    next.restFrom = std::min(tailBytes, cueBytes);
    if (next.restFrom > 0) {
        std::memcpy(next.head.data(), cue->data(), next.restFrom);
    }
    for (std::size_t i = 0; i < tailBytes / sizeof(std::int16_t); ++i) {
        const float mixed = static_cast<float>(next.head[i]) +
                            static_cast<float>(tail[i]) * Fade[i / SoundChannels];
        next.head[i] = static_cast<std::int16_t>(
            std::clamp(std::lround(mixed), long{std::numeric_limits<std::int16_t>::min()},
                       long{std::numeric_limits<std::int16_t>::max()}));
    }
    if (next.headBytes > 0) {
        SDL_QueueAudio(device, next.head.data(), static_cast<Uint32>(next.headBytes));
    }
    if (cueBytes > next.restFrom) {
        SDL_QueueAudio(device, cue->data() + next.restFrom,
                       static_cast<Uint32>(cueBytes - next.restFrom));
    }
    SDL_UnlockAudioDevice(device);
    queued_ = std::move(next);
}

}  // namespace vandrel
