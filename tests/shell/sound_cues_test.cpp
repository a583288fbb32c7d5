// The sound cues played for real through SDL's disk audio driver, which writes the device's
// output, paced like a sound card, into a file the test reads back.
#include "shell/sound_cues.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "shell/sound_format.h"

namespace vandrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The device as SoundCues opens it.
constexpr int Rate = SoundRate;
constexpr int Channels = SoundChannels;
constexpr std::size_t FrameBytes = SoundChannels * SoundSampleBytes;
constexpr std::size_t DeviceFrames = SoundDeviceFrames;

// Generous, for a loaded machine running tests in parallel.
constexpr auto Deadline = 30s;

// --- WAV files ------------------------------------------------------------------------------

void PutLE(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// A PCM WAV file; samples are interleaved, 8-bit ones stored unsigned as WAV wants.
std::vector<std::uint8_t> MakeWav(int rate, int channels, int bits,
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
std::vector<std::int16_t> Tone(double hertz, double amplitude, std::size_t frames,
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

void WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// --- The captured output ----------------------------------------------------------------------

// Interleaved S16 samples, two a frame.
using Output = std::vector<std::int16_t>;

std::vector<std::int16_t> Samples(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::int16_t> samples(bytes.size() / FrameBytes * Channels);
    if (!samples.empty()) {
        std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(std::int16_t));
    }
    return samples;
}

// Where a cue's samples begin in the output, in frames, and how many of them follow unbroken.
struct CueRun {
    std::size_t start = 0;
    std::size_t frames = 0;
    std::size_t End() const { return start + frames; }
};

std::optional<CueRun> FindRun(const Output& output, const std::vector<std::int16_t>& cue) {
    const std::size_t outFrames = output.size() / Channels;
    const std::size_t cueFrames = cue.size() / Channels;
    const std::size_t needed = std::min<std::size_t>(64, cueFrames);
    for (std::size_t f = 0; f + needed <= outFrames; ++f) {
        std::size_t n = 0;
        while (n < cueFrames && f + n < outFrames &&
               std::equal(cue.begin() + static_cast<std::ptrdiff_t>(n * Channels),
                          cue.begin() + static_cast<std::ptrdiff_t>((n + 1) * Channels),
                          output.begin() + static_cast<std::ptrdiff_t>((f + n) * Channels))) {
            ++n;
        }
        if (n >= needed) {
            return CueRun{f, n};
        }
    }
    return std::nullopt;
}

bool Silent(const Output& output, std::size_t fromFrame, std::size_t toFrame) {
    toFrame = std::min(toFrame, output.size() / Channels);
    return std::all_of(output.begin() + static_cast<std::ptrdiff_t>(fromFrame * Channels),
                       output.begin() + static_cast<std::ptrdiff_t>(toFrame * Channels),
                       [](std::int16_t s) { return s == 0; });
}

// The cue files live beside the test binary, where PlayCue looks; names carry the process id,
// since ctest runs several of these processes at once.
class SoundCuesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string id = std::to_string(static_cast<long long>(::getpid()));
        tag_ = "-" + id;
        capture_ = fs::temp_directory_path() / ("vandrel-shell-audio-" + id + ".raw");
        fs::remove(capture_);
        SDL_setenv("SDL_AUDIODRIVER", "disk", 1);
        SDL_setenv("SDL_DISKAUDIOFILE", capture_.string().c_str(), 1);
    }
    void TearDown() override {
        for (const fs::path& path : written_) {
            std::error_code ignored;
            fs::remove(path, ignored);
        }
        std::error_code ignored;
        fs::remove(capture_, ignored);
    }

    // Writes a cue file and returns the name to pass to PlayCue.
    std::string Cue(const std::string& stem, const std::vector<std::uint8_t>& bytes) {
        const std::string name = "/vandrel-test-" + stem + tag_ + ".wav";
        const fs::path path = ProgramDirectory() + name;
        WriteFile(path, bytes);
        written_.push_back(path);
        return name;
    }
    std::string ToneCue(const std::string& stem, const std::vector<std::int16_t>& samples) {
        return Cue(stem, MakeWav(Rate, Channels, 16, samples));
    }

    Output Captured() const { return Samples(ReadBytes(capture_)); }
    std::size_t OutputFrames() const {
        std::error_code error;
        const auto size = fs::file_size(capture_, error);
        return error ? 0 : static_cast<std::size_t>(size) / FrameBytes;
    }

    // Polls the output until the condition holds; false once the deadline has passed.
    bool WaitFor(const std::function<bool(const Output&)>& condition) const {
        const auto until = std::chrono::steady_clock::now() + Deadline;
        while (std::chrono::steady_clock::now() < until) {
            if (condition(Captured())) {
                return true;
            }
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
    bool WaitForFrames(std::size_t frames) const {
        return WaitFor([frames](const Output& out) { return out.size() / Channels >= frames; });
    }
    // Until at least `frames` of the cue are out.
    bool WaitForRun(const std::vector<std::int16_t>& cue, std::size_t frames) const {
        return WaitFor([&](const Output& out) {
            const auto run = FindRun(out, cue);
            return run && run->frames >= frames;
        });
    }

    fs::path capture_;

  private:
    std::string tag_;
    std::vector<fs::path> written_;
};

// The driver writes through a stdio buffer, so what the file shows may lag what the device has
// played by that buffer (4 KiB here, 8 KiB allowed) plus a device buffer or two in flight.
constexpr std::size_t FileLagFrames = 8192 / FrameBytes + 4 * DeviceFrames;
// Between a cut and the next cue at most a device buffer or so of silence.
constexpr std::size_t CutGapFrames = 4 * DeviceFrames;

TEST_F(SoundCuesTest, CueIsPlayedSampleForSample) {
    const auto tone = Tone(440, 6000, Rate / 4);
    const std::string name = ToneCue("a", tone);
    std::optional<CueRun> run;
    {
        SoundCues cues;
        ASSERT_TRUE(cues.HasDevice()) << SDL_GetError();
        cues.PlayCue(name);
        ASSERT_TRUE(WaitFor([&](const Output& out) {
            run = FindRun(out, tone);
            return run && run->frames == Rate / 4 && out.size() / Channels >= run->End() + 2048;
        })) << "the whole cue did not come out";
    }
    const Output out = Captured();
    EXPECT_TRUE(Silent(out, 0, run->start));
    EXPECT_TRUE(Silent(out, run->End(), out.size() / Channels)) << "something after the cue";
}

// The first cue is two seconds long; the second cuts in well before its end.
TEST_F(SoundCuesTest, NewCueCutsOffThePlayingOne) {
    const auto first = Tone(440, 6000, 2 * Rate);
    const auto second = Tone(1250, 9000, Rate / 5);
    const std::string firstName = ToneCue("a", first);
    const std::string secondName = ToneCue("b", second);
    std::size_t framesAtCut = 0;
    {
        SoundCues cues;
        ASSERT_TRUE(cues.HasDevice()) << SDL_GetError();
        cues.PlayCue(firstName);
        ASSERT_TRUE(WaitForRun(first, 2048)) << "the first cue did not start";
        framesAtCut = OutputFrames();
        cues.PlayCue(secondName);
        ASSERT_TRUE(WaitFor([&](const Output& out) {
            const auto run = FindRun(out, second);
            return run && run->frames == second.size() / Channels &&
                   out.size() / Channels >= run->End() + 2048;
        })) << "the second cue did not come out whole";
    }
    const Output out = Captured();
    const auto a = FindRun(out, first);
    ASSERT_TRUE(a);
    // PlayCue came back while the first cue still played, or there would be nothing to cut.
    EXPECT_LT(a->frames, first.size() / Channels) << "the first cue played to its end";
    EXPECT_LE(a->End(), framesAtCut + FileLagFrames) << "the first cue went on after the cut";
    const auto b = FindRun(out, second);
    ASSERT_TRUE(b);
    EXPECT_GE(b->start, a->End());
    EXPECT_LE(b->start - a->End(), CutGapFrames) << "late start of the second cue";
    EXPECT_TRUE(Silent(out, a->End(), b->start));
    EXPECT_EQ(b->frames, second.size() / Channels);
    EXPECT_TRUE(Silent(out, b->End(), out.size() / Channels));
}

// The file is read at every cue: a cue whose file changed plays what the file holds now, even
// though its name is the same.
TEST_F(SoundCuesTest, ChangedFileIsHeardAtTheNextCue) {
    const auto before = Tone(440, 6000, Rate / 10);
    const auto after = Tone(1250, 9000, Rate / 10);
    const std::string name = ToneCue("a", before);
    SoundCues cues;
    ASSERT_TRUE(cues.HasDevice()) << SDL_GetError();
    cues.PlayCue(name);
    ASSERT_TRUE(WaitForRun(before, before.size() / Channels)) << "the first file did not play";
    ASSERT_EQ(ToneCue("a", after), name);
    cues.PlayCue(name);
    EXPECT_TRUE(WaitForRun(after, after.size() / Channels)) << "the old file played again";
}

// A cue that cannot be played stops the one playing and leaves silence.
TEST_F(SoundCuesTest, UnplayableCueGivesSilenceAndStopsThePlayingOne) {
    std::mt19937 bytes(7);
    std::vector<std::uint8_t> noise(4096);
    std::generate(noise.begin(), noise.end(), [&] { return static_cast<std::uint8_t>(bytes()); });
    const auto good = MakeWav(Rate, Channels, 16, Tone(440, 6000, Rate / 10));
    const std::vector<std::uint8_t> truncatedHeader(good.begin(), good.begin() + 30);
    const std::vector<std::uint8_t> riffOnly(good.begin(), good.begin() + 12);

    struct Case {
        const char* what;
        std::optional<std::vector<std::uint8_t>> bytes;  // nothing: no file at all
    };
    const Case cases[] = {{"missing", std::nullopt},
                          {"random bytes", noise},
                          {"header cut in the format chunk", truncatedHeader},
                          {"RIFF header alone", riffOnly}};
    const auto playing = Tone(330, 7000, 2 * Rate);
    const std::string playingName = ToneCue("a", playing);
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(capture_);
        const std::string badName =
            c.bytes ? Cue("bad" + std::to_string(index++), *c.bytes) : "/vandrel-no-such-cue.wav";
        std::size_t framesAtCue = 0;
        {
            SoundCues cues;
            ASSERT_TRUE(cues.HasDevice()) << SDL_GetError();
            cues.PlayCue(playingName);
            ASSERT_TRUE(WaitForRun(playing, 2048));
            framesAtCue = OutputFrames();
            cues.PlayCue(badName);
            ASSERT_TRUE(WaitForFrames(framesAtCue + FileLagFrames + Rate / 10));
        }
        const Output out = Captured();
        const auto run = FindRun(out, playing);
        ASSERT_TRUE(run);
        EXPECT_LT(run->frames, playing.size() / Channels);
        EXPECT_LE(run->End(), framesAtCue + FileLagFrames);
        EXPECT_TRUE(Silent(out, run->End(), out.size() / Channels));
    }
}

TEST(SoundCues, WithoutAnAudioDeviceCuesDoNothing) {
    SDL_setenv("SDL_AUDIODRIVER", "nosuchdriver", 1);
    SoundCues cues;
    EXPECT_FALSE(cues.HasDevice());
    cues.PlayCue("/hitwall.wav");
    cues.PlayCue("/vandrel-no-such-cue.wav");
    cues.PlayCue("");
}

TEST(ProgramDirectory, IsTheTestBinarysDirectoryWithoutTrailingSeparator) {
    const std::string directory = ProgramDirectory();
    ASSERT_FALSE(directory.empty());
    EXPECT_NE(directory.back(), '/');
    EXPECT_NE(directory.back(), '\\');
#ifdef __linux__
    EXPECT_EQ(fs::path(directory), fs::canonical("/proc/self/exe").parent_path());
#endif
}

// --- DecodeCue ------------------------------------------------------------------------------

TEST(DecodeCue, DeviceFormatNeedsNoConversion) {
    const auto samples = Tone(440, 6000, 1000);
    const auto wav = MakeWav(Rate, Channels, 16, samples);
    const auto decoded = DecodeCue(wav.data(), wav.size(), SoundDeviceSpec());
    ASSERT_EQ(decoded.size(), samples.size() * sizeof(std::int16_t));
    EXPECT_EQ(std::memcmp(decoded.data(), samples.data(), decoded.size()), 0);
}

// Other rates, channel counts and sample sizes come out at the device's rate, four bytes a frame.
TEST(DecodeCue, OtherFormatsAreResampledToTheDevice) {
    struct Case {
        int rate, channels, bits;
        std::size_t frames, expectedFrames;
    };
    for (const Case c : {Case{22050, 1, 16, 22050, 44100}, Case{11025, 1, 8, 1000, 4000},
                         Case{48000, 2, 16, 4800, 4410}, Case{8000, 2, 8, 800, 4410},
                         Case{44100, 1, 16, 3000, 3000}, Case{96000, 1, 16, 9600, 4410}}) {
        SCOPED_TRACE(::testing::Message()
                     << c.rate << " Hz, " << c.channels << " channels, " << c.bits << " bits");
        const auto wav =
            MakeWav(c.rate, c.channels, c.bits, Tone(300, 8000, c.frames, c.channels, c.rate));
        const auto decoded = DecodeCue(wav.data(), wav.size(), SoundDeviceSpec());
        EXPECT_EQ(decoded.size(), c.expectedFrames * FrameBytes);
        if (c.channels == 1) {
            const Output out = Samples(decoded);
            for (std::size_t i = 0; i + 1 < out.size(); i += 2) {
                ASSERT_EQ(out[i], out[i + 1]) << "frame " << i / 2;
            }
        }
    }
}

// The cues the game ships decode to whole device frames matching their length in the file.
TEST(DecodeCue, TheGamesOwnCuesDecode) {
    for (const char* name : {"hitwall.wav", "bang.wav"}) {
        SCOPED_TRACE(name);
        const auto wav = ReadBytes(fs::path(VANDREL_ASSET_DIR) / name);
        ASSERT_FALSE(wav.empty());
        SDL_AudioSpec file{};
        Uint8* buffer = nullptr;
        Uint32 length = 0;
        ASSERT_NE(SDL_LoadWAV_RW(SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size())), 1,
                                 &file, &buffer, &length),
                  nullptr)
            << SDL_GetError();
        SDL_FreeWAV(buffer);
        const std::size_t frames = length / (SDL_AUDIO_BITSIZE(file.format) / 8 * file.channels);
        const std::size_t expected = frames * Rate / static_cast<std::size_t>(file.freq);

        const auto decoded = DecodeCue(wav.data(), wav.size(), SoundDeviceSpec());
        EXPECT_EQ(decoded.size(), expected * FrameBytes);
    }
}

}  // namespace
}  // namespace vandrel
