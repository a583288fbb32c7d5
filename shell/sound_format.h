#pragma once

#include <SDL_audio.h>

namespace vandrel {

// The format the sound device is opened with, and so the one every cue is converted to once
// when it is read: 44,100 frames a second of signed 16-bit stereo in the machine's byte order.
inline constexpr int SoundRate = 44100;
inline constexpr int SoundChannels = 2;
inline constexpr int SoundSampleBytes = 2;
inline constexpr SDL_AudioFormat SoundSampleFormat = AUDIO_S16SYS;

}  // namespace vandrel
