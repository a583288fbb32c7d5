#pragma once

#include <SDL.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/audio/sound_device.h"
#include "shell/audio/sound_format.h"

namespace vandrel {

// Plays one sound at a time through the one sound device of the run; a new cue cuts off the one
// playing, which fades out under the new one's first milliseconds instead of jumping. Until the
// device is open, without one, or without a playable file, the game is silent.
class SoundCues {
  public:
    using Decoder = std::function<std::vector<std::uint8_t>(const std::vector<std::uint8_t>& file,
                                                            const SDL_AudioSpec& device)>;
    // How long the cut-off cue fades out.
    static constexpr std::size_t FadeFrames = SoundRate * 3 / 1000;

    // Starts opening the device and returns at once. The decoder is DecodeCue but for tests.
    explicit SoundCues(Decoder decode = nullptr);
    SoundCues(const SoundCues&) = delete;
    SoundCues& operator=(const SoundCues&) = delete;

    // name begins with the separator: "/hitwall.wav". The file is read anew at every cue.
    void PlayCue(std::string_view name);
    // The device is open, so cues are heard.
    bool HasDevice() { return device_ && device_->Id() != 0; }
    // Closes the device; false while SDL must stay up for the thread still opening it.
    bool Close() { return !device_ || device_->Close(); }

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

    const DecodedCue& Decoded(std::string_view name);
    // Copies the first frames, up to FadeFrames, of what is still queued when `left` bytes are;
    // returns their size in bytes.
    std::size_t Unplayed(std::size_t left, Frames& to) const;
    // Queues the cue in place of what is queued, with what was left of that faded under it.
    void Queue(SDL_AudioDeviceID device, const std::shared_ptr<const Samples>& cue);

    std::optional<std::string> directory_;
    std::optional<SoundDevice> device_;  // none where the cue files cannot be found
    Decoder decode_;
    std::array<float, FadeFrames> fade_{};  // the cut-off cue's gain, frame by frame
    std::vector<DecodedCue> decoded_;
    Queued queued_;
};

}  // namespace vandrel
