#pragma once

// WAV files made in the test, the sound a test reads back, and waiting for it, for every test of
// the cues.

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <thread>
#include <vector>

#include "shell/audio/sound_cues.h"
#include "shell/audio/sound_format.h"

namespace vandrel::testing {

// The device as SoundCues opens it.
constexpr int Rate = SoundRate;
constexpr int Channels = SoundChannels;
constexpr std::size_t FrameBytes = SoundChannels * SoundSampleBytes;
constexpr std::size_t DeviceFrames = SoundDeviceFrames;

inline void PutLE(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// A PCM WAV file; samples are interleaved, 8-bit ones stored unsigned as WAV wants.
inline std::vector<std::uint8_t> MakeWav(int rate, int channels, int bits,
                                         const std::vector<std::int16_t>& samples) {
    const auto bytesPerSample = static_cast<std::uint32_t>(bits / 8);
    const auto dataBytes = static_cast<std::uint32_t>(samples.size()) * bytesPerSample;
    std::vector<std::uint8_t> out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    PutLE(out, 36 + dataBytes, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLE(out, 16, 4);
    PutLE(out, 1, 2);  // PCM
    PutLE(out, static_cast<std::uint32_t>(channels), 2);
    PutLE(out, static_cast<std::uint32_t>(rate), 4);
    PutLE(out, static_cast<std::uint32_t>(rate * channels) * bytesPerSample, 4);
    PutLE(out, static_cast<std::uint32_t>(channels) * bytesPerSample, 2);
    PutLE(out, static_cast<std::uint32_t>(bits), 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    PutLE(out, dataBytes, 4);
    for (const std::int16_t s : samples) {
        if (bits == 8) {
            out.push_back(static_cast<std::uint8_t>((s >> 8) + 128));
        } else {
            PutLE(out, static_cast<std::uint16_t>(s), 2);
        }
    }
    return out;
}

// A cosine tone, so no frame of it is silent at its start; each cue gets its own pitch and
// loudness and so can be told apart sample by sample.
inline std::vector<std::int16_t> Tone(double hertz, double amplitude, std::size_t frames,
                                      int channels = Channels, int rate = Rate) {
    std::vector<std::int16_t> samples;
    samples.reserve(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < frames; ++i) {
        const double phase = 2 * std::numbers::pi * hertz * static_cast<double>(i) / rate;
        for (int c = 0; c < channels; ++c) {
            // The right channel a little quieter, so the two channels differ too.
            const double gain = c == 0 ? 1.0 : 0.75;
            samples.push_back(
                static_cast<std::int16_t>(std::lround(amplitude * gain * std::cos(phase))));
        }
    }
    return samples;
}

// A sine tone that rises from silence and falls back to it over `ramp` frames at each end, as
// a real cue does: on its own it never clicks.
inline std::vector<std::int16_t> SmoothTone(double hertz, double amplitude, std::size_t frames,
                                            std::size_t ramp = Rate / 200) {
    std::vector<std::int16_t> samples;
    samples.reserve(frames * Channels);
    for (std::size_t i = 0; i < frames; ++i) {
        const double edge = static_cast<double>(std::min(i, frames - 1 - i));
        const double envelope = std::min(1.0, edge / static_cast<double>(ramp));
        const double value = amplitude * envelope *
                             std::sin(2 * std::numbers::pi * hertz * static_cast<double>(i) / Rate);
        for (int c = 0; c < Channels; ++c) {
            samples.push_back(static_cast<std::int16_t>(std::lround(c == 0 ? value : -value)));
        }
    }
    return samples;
}

// The largest step between neighbouring samples of one channel.
inline int LargestStep(const std::vector<std::int16_t>& samples) {
    int largest = 0;
    for (std::size_t i = Channels; i < samples.size(); ++i) {
        largest = std::max(largest, std::abs(samples[i] - samples[i - Channels]));
    }
    return largest;
}

inline void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Interleaved S16 samples, two a frame, from the device's bytes.
inline std::vector<std::int16_t> Samples(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::int16_t> samples(bytes.size() / FrameBytes * Channels);
    if (!samples.empty()) {
        std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(std::int16_t));
    }
    return samples;
}

// Polls the condition until it holds; false once the deadline, generous on a loaded machine, has
// passed.
template <class Condition>
bool WaitUntil(Condition condition, std::chrono::seconds timeout = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The device opens on a thread of its own; true once it is open, false if it never opens.
inline bool WaitForDevice(SoundCues& cues) {
    return WaitUntil([&cues] { return cues.HasDevice(); });
}

}  // namespace vandrel::testing
