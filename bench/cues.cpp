// What one cue costs the game's thread: reading the WAV beside the program, decoding it into
// the device's format and queueing it, call by call. Prints one JSON object per cue file with
// every call's time in nanoseconds, so the runner can take the median and the worst, and the
// same for DecodeCue alone on the bytes already read, to show where the time goes.
//
//   vandrel-bench-cues [calls-per-file]

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "shell/audio/cue_decoder.h"
#include "shell/audio/cue_file.h"
#include "shell/audio/sound_cues.h"
#include "shell/audio/sound_format.h"

namespace {

void Print(const char* cue, const char* what, const std::vector<long long>& times) {
    std::string line =
        std::string("{\"cue\": \"") + cue + "\", \"what\": \"" + what + "\", \"ns\": [";
    for (std::size_t i = 0; i < times.size(); ++i) {
        line += (i == 0 ? "" : ", ") + std::to_string(times[i]);
    }
    line += "]}";
    std::puts(line.c_str());
}

std::vector<std::uint8_t> ReadAll(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        std::uint8_t buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
            bytes.insert(bytes.end(), buffer, buffer + n);
        }
        std::fclose(file);
    }
    return bytes;
}

}  // namespace

int main(int argc, char* argv[]) {
    const int calls = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    // A device is needed or PlayCue returns at once; the dummy driver plays nowhere.
    if (SDL_getenv("SDL_AUDIODRIVER") == nullptr) {
        SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    if (SDL_Init(0) != 0) {
        std::fprintf(stderr, "cues: %s\n", SDL_GetError());
        return 1;
    }
    int status = 0;
    {
        vandrel::SoundCues cues;
        // The device opens on a thread of its own.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!cues.HasDevice() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (!cues.HasDevice()) {
            std::fprintf(stderr, "cues: no audio device: %s\n", SDL_GetError());
            status = 1;
        } else {
            for (const char* name : {"/hitwall.wav", "/bang.wav"}) {
                std::vector<long long> times;
                times.reserve(static_cast<std::size_t>(calls));
                for (int i = 0; i < calls; ++i) {
                    const auto start = std::chrono::steady_clock::now();
                    cues.PlayCue(name);
                    const auto end = std::chrono::steady_clock::now();
                    times.push_back(
                        std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count());
                }
                Print(name + 1, "play", times);
                times.clear();
                const std::vector<std::uint8_t> bytes =
                    ReadAll(vandrel::ProgramDirectory().value_or(".") + name);
                const SDL_AudioSpec device = vandrel::SoundDeviceSpec();
                for (int i = 0; i < calls; ++i) {
                    const auto start = std::chrono::steady_clock::now();
                    const auto samples = vandrel::DecodeCue(bytes.data(), bytes.size(), device);
                    const auto end = std::chrono::steady_clock::now();
                    times.push_back(
                        std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count());
                }
                Print(name + 1, "decode", times);
            }
        }
    }
    SDL_Quit();
    return status;
}
