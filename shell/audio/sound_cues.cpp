#include "shell/audio/sound_cues.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <numbers>
#include <utility>

#include "shell/audio/cue_decoder.h"
#include "shell/audio/cue_file.h"
#include "shell/audio/sound_format.h"

namespace vandrel {

namespace {

constexpr std::size_t FrameBytes = SoundChannels * SoundSampleBytes;

}  // namespace

SoundCues::SoundCues(Decoder decode) : directory_(ProgramDirectory()), decode_(std::move(decode)) {
    // A half cosine from 1 down: it leaves the old cue's slope as it was and lands on zero
    // without a corner.
    for (std::size_t i = 0; i < fade_.size(); ++i) {
        const double x = static_cast<double>(i + 1) / static_cast<double>(fade_.size() + 1);
        fade_[i] = static_cast<float>(0.5 + 0.5 * std::cos(std::numbers::pi * x));
    }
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
                            static_cast<float>(tail[i]) * fade_[i / SoundChannels];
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
