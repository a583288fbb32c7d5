#pragma once

#include <SDL.h>

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/audio/sound_device.h"
#include "shell/audio/sound_format.h"

namespace vandrel {

// Plays one sound at a time through the one sound device of the run; a new cue cuts off the one
// playing, which fades out under the new one's first milliseconds instead of jumping, and so
// does a cue still playing when the device closes. Until the device is open, without one, or
// without a playable file, the game is silent.
class SoundCues {
  public:
    using Decoder = std::function<std::vector<std::uint8_t>(const std::vector<std::uint8_t>& file,
                                                            const SDL_AudioSpec& device)>;
    // How long the cut-off cue fades out.
    static constexpr std::size_t FadeFrames = SoundRate * 3 / 1000;

    // Starts opening the device and returns at once. The decoder is DecodeCue but for tests.
    explicit SoundCues(Decoder decode = nullptr);
    ~SoundCues();
    SoundCues(const SoundCues&) = delete;
    SoundCues& operator=(const SoundCues&) = delete;

    // name begins with the separator: "/hitwall.wav". The file is read anew at every cue, and
    // bytes already decoded play at once. New bytes are decoded on a thread of the cues' own, as
    // decoding a large file takes longer than a tick, and play once decoded unless another cue
    // came first.
    void PlayCue(std::string_view name);
    // Waits until every cue asked for is decoded, and queued where it is still the last.
    void Settle();
    // The device is open, so cues are heard.
    bool HasDevice() { return device_ && device_->Id() != 0; }
    // Something is still to be heard: the device has samples queued.
    bool Sounding() { return HasDevice() && SDL_GetQueuedAudioSize(device_->Id()) > 0; }
    // Closes the device, once a decode under way is over and a cue still playing has faded out
    // as at a cut; false while SDL must stay up for the thread still opening it.
    bool Close();

  private:
    using Samples = std::vector<std::uint8_t>;
    struct DecodedCue {
        std::string name;
        Samples file;                            // the bytes last read for this name
        std::shared_ptr<const Samples> samples;  // what they decoded to; empty if refused
    };
    using Frames = std::array<std::int16_t, FadeFrames * SoundChannels>;
    // The queue holds the head (the start of the cue faded into) and then the rest of the cue.
    struct Queued {
        Frames head{};
        std::size_t headBytes = 0;
        std::shared_ptr<const Samples> cue;
        std::size_t restFrom = 0;  // where in the cue the queue goes on after the head
    };

    // New bytes of a cue, to be decoded; the cue asked for as the serial-th one.
    struct Request {
        std::string name;
        Samples file;
        SDL_AudioDeviceID device = 0;
        SDL_AudioSpec spec{};
        std::uint64_t serial = 0;
    };

    // The cue as PlayCue takes it; throws std::bad_alloc.
    void Ask(SDL_AudioDeviceID device, std::string_view name);
    void DecodeRequests();
    // Decodes the request, remembers what came out for its bytes, and queues it if it is the last
    // cue asked for. Called with the lock held; decodes without it.
    void Serve(const Request& request, std::unique_lock<std::mutex>& lock);
    void StopDecoding();
    // What the bytes of the cue decoded to; throws std::bad_alloc.
    void Remember(std::string name, Samples file, std::shared_ptr<const Samples> samples);
    // Copies the first frames, up to FadeFrames, of what is still queued when `left` bytes are;
    // returns their size in bytes.
    std::size_t Unplayed(std::size_t left, Frames& to) const;
    // Queues the cue in place of what is queued, with what was left of that faded under it.
    void Queue(SDL_AudioDeviceID device, const std::shared_ptr<const Samples>& cue);
    // Fades out what is left of the cue playing, and waits until the device has played it.
    void FadeOut(SDL_AudioDeviceID device);

    std::optional<std::string> directory_;
    std::optional<SoundDevice> device_;  // none where the cue files cannot be found
    Decoder decode_;
    // Says on standard error what is wrong with a cue file that cannot be played.
    void Warn(std::string_view name, const std::string& problem) const;

    std::mutex mutex_;  // for everything below: the decoding thread and the game's share it
    std::vector<DecodedCue> decoded_;
    std::map<std::string, std::string> unreadable_;  // each cue's file that is, and why
    Queued queued_;
    std::deque<Request> requests_;  // the first stays listed while it is decoded
    std::uint64_t latest_ = 0;      // the serial of the last cue asked for
    bool stopping_ = false;
    std::condition_variable wake_;     // a request, or the end
    std::condition_variable settled_;  // no request left
    SDL_Thread* decoder_ = nullptr;    // none where none could be had: cues decode in place
};

}  // namespace vandrel
