#include "shell/audio/sound_cues.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <numbers>
#include <thread>
#include <utility>

#include "shell/audio/cue_decoder.h"
#include "shell/audio/cue_file.h"
#include "shell/audio/sound_format.h"

namespace vandrel {

namespace {

constexpr std::size_t FrameBytes = SoundChannels * SoundSampleBytes;
// A device that stops taking samples holds the end of the game back no longer than this.
constexpr auto FadeOutLimit = std::chrono::milliseconds(200);
// The buffers the device may still hold once it has taken all that was queued: SDL's, and the
// one the sound server or the card plays from.
constexpr int BuffersInFlight = 2;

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

}  // namespace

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
    // An SDL thread, not a std::thread: SDL frees what it keeps for a thread (its error text,
    // which decoding sets) only when the thread is one of its own. Without a thread to be had (a
    // process at its limits), cues decode on the game's thread.
    decoder_ = SDL_CreateThread(
        [](void* cues) {
            static_cast<SoundCues*>(cues)->DecodeRequests();
            return 0;
        },
        "cue decoding", this);
}

SoundCues::~SoundCues() {
    StopDecoding();
}

void SoundCues::StopDecoding() {
    if (decoder_ != nullptr) {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        SDL_WaitThread(decoder_, nullptr);
        decoder_ = nullptr;
    }
}

void SoundCues::PlayCue(std::string_view name) {
    const SDL_AudioDeviceID device = device_ ? device_->Id() : 0;
    if (device == 0) {
        return;
    }
    try {
        Ask(device, name);
    } catch (const std::bad_alloc&) {
        // Silence, like any cue that cannot be played: it still stops the one before.
        const std::lock_guard lock(mutex_);
        ++latest_;
        Queue(device, nullptr);
    }
}

void SoundCues::Warn(std::string_view name, const std::string& problem) const {
    std::fprintf(stderr, "vandrel: the sound cue %s%s cannot be played, and is silent: %s\n",
                 directory_->c_str(), std::string(name).c_str(), problem.c_str());
}

void SoundCues::Ask(SDL_AudioDeviceID device, std::string_view name) {
    CueFile read = ReadCueFile(*directory_ + std::string(name));
    Samples file = std::move(read.bytes);
    std::unique_lock lock(mutex_);
    // A file that cannot be read is told of once, until it can be; bytes that do not decode are
    // told of by their one decode.
    if (read.problem.empty()) {
        unreadable_.erase(std::string(name));
    } else if (auto& told = unreadable_[std::string(name)]; told != read.problem) {
        told = read.problem;
        Warn(name, read.problem);
    }
    const std::uint64_t serial = ++latest_;
    const auto known = std::find_if(decoded_.begin(), decoded_.end(),
                                    [name](const DecodedCue& cue) { return cue.name == name; });
    // Bytes decoded before, whether they played or were refused, play as they did.
    if (known != decoded_.end() && known->file == file) {
        Queue(device,
              known->samples != nullptr && !known->samples->empty() ? known->samples : nullptr);
        return;
    }
    const auto pending = std::find_if(requests_.begin(), requests_.end(), [&](const Request& r) {
        return r.name == name && r.file == file;
    });
    if (pending != requests_.end()) {
        pending->serial = serial;  // being decoded already: it plays once it is
        return;
    }
    requests_.push_back({std::string(name), std::move(file), device, device_->Spec(), serial});
    if (decoder_ == nullptr) {
        Serve(requests_.front(), lock);
        return;
    }
    lock.unlock();
    wake_.notify_one();
}

void SoundCues::Settle() {
    std::unique_lock lock(mutex_);
    settled_.wait(lock, [this] { return requests_.empty() || decoder_ == nullptr; });
}

void SoundCues::DecodeRequests() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !requests_.empty(); });
        if (stopping_) {
            return;
        }
        Serve(requests_.front(), lock);
        if (requests_.empty()) {
            settled_.notify_all();
        }
    }
}

void SoundCues::Serve(const Request& request, std::unique_lock<std::mutex>& lock) {
    lock.unlock();
    std::shared_ptr<const Samples> samples;
    SDL_ClearError();
    try {
        samples = std::make_shared<const Samples>(decode_(request.file, request.spec));
    } catch (const std::bad_alloc&) {
        // Silence, like any cue that cannot be played; nothing is remembered, so the next cue
        // tries again.
    }
    const std::string why = SDL_GetError();  // SDL's errors are its threads' own
    lock.lock();
    if (samples != nullptr && samples->empty() && !request.file.empty()) {
        Warn(request.name, "it is not a playable WAV file" + (why.empty() ? "" : ": " + why));
    }
    Request done = std::move(requests_.front());
    requests_.pop_front();
    try {
        if (samples != nullptr) {
            Remember(std::move(done.name), std::move(done.file), samples);
        }
    } catch (const std::bad_alloc&) {
        // Not remembered: the next cue of these bytes decodes them again.
    }
    // The cue that cannot be played still stops the one before: it asked for silence.
    if (done.serial == latest_) {
        Queue(done.device, samples != nullptr && !samples->empty() ? samples : nullptr);
    }
}

void SoundCues::Remember(std::string name, Samples file, std::shared_ptr<const Samples> samples) {
    auto cue = std::find_if(decoded_.begin(), decoded_.end(),
                            [&name](const DecodedCue& known) { return known.name == name; });
    if (cue == decoded_.end()) {
        cue = decoded_.insert(decoded_.end(), DecodedCue{std::move(name), {}, {}});
    }
    cue->file = std::move(file);
    cue->samples = std::move(samples);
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

void SoundCues::FadeOut(SDL_AudioDeviceID device) {
    {
        const std::lock_guard lock(mutex_);
        Queue(device, nullptr);  // as a cut to silence: the fade and nothing after it
        if (queued_.headBytes == 0) {
            return;  // nothing was playing
        }
    }
    const auto until = std::chrono::steady_clock::now() + FadeOutLimit;
    while (SDL_GetQueuedAudioSize(device) > 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const SDL_AudioSpec& spec = device_->Spec();
    std::this_thread::sleep_for(
        std::chrono::milliseconds(BuffersInFlight * 1000 * spec.samples / std::max(spec.freq, 1)));
}

bool SoundCues::Close() {
    StopDecoding();
    if (!device_) {
        return true;
    }
    if (const SDL_AudioDeviceID device = device_->Id(); device != 0) {
        FadeOut(device);
    }
    return device_->Close();
}

}  // namespace vandrel
