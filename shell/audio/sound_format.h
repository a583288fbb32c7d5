#pragma once

#include <SDL_audio.h>

#include <cstddef>

namespace vandrel {

// The format the sound device is opened with, and so the one every cue is converted to once
// when it is read: 44,100 frames a second of signed 16-bit stereo in the machine's byte order,
// 512 frames a buffer.
inline constexpr int SoundRate = 44100;
inline constexpr int SoundChannels = 2;
inline constexpr int SoundSampleBytes = 2;
inline constexpr SDL_AudioFormat SoundSampleFormat = AUDIO_S16SYS;
inline constexpr int SoundDeviceFrames = 512;

// The device's format as SDL describes it.
constexpr SDL_AudioSpec SoundDeviceSpec() {
    SDL_AudioSpec spec{};
    spec.freq = SoundRate;
    spec.format = SoundSampleFormat;
    spec.channels = SoundChannels;
    spec.samples = SoundDeviceFrames;
    return spec;
}

// A cue is read and decoded on the game's thread at the tick that asks for it, so a big file
// beside the game must not stall the ticks: 2 MiB is twelve seconds of CD sound, far beyond the
// game's own cues of under half a second.
inline constexpr std::size_t MaxCueFileBytes = 2U << 20U;

}  // namespace vandrel
