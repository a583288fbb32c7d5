// The sound cues played for real through SDL's disk audio driver, which writes the device's
// output, paced like a sound card, into a file the test reads back.
#include "shell/audio/sound_cues.h"
#include "shell/audio/cue_decoder.h"
#include "shell/audio/cue_file.h"
#include "tests/shell/audio/wav_fixture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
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

#include "shell/audio/sound_format.h"

namespace vandrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using namespace vandrel::testing;

// Generous, for a loaded machine running tests in parallel.
constexpr auto Deadline = 30s;

// --- The captured output ----------------------------------------------------------------------

// Interleaved S16 samples, two a frame.
using Output = std::vector<std::int16_t>;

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
        const fs::path path = ProgramDirectory().value() + name;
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

TEST_F(SoundCuesTest, CueIsPlayedSampleForSample) {
    const auto tone = Tone(440, 6000, Rate / 4);
    const std::string name = ToneCue("a", tone);
    std::optional<CueRun> run;
    {
        SoundCues cues;
        ASSERT_TRUE(WaitForDevice(cues)) << SDL_GetError();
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

// How long a cut-off cue may still be heard under the new one.
constexpr std::size_t MinFadeFrames = Rate * 2 / 1000;
constexpr std::size_t MaxFadeFrames = Rate * 5 / 1000;

// How many frames from `at` on the output and the cue, from its frame `from`, agree.
std::size_t Agreeing(const Output& out, std::size_t at, const std::vector<std::int16_t>& cue,
                     std::size_t from) {
    std::size_t n = 0;
    while ((from + n + 1) * Channels <= cue.size() &&
           (at + from + n + 1) * Channels <= out.size() &&
           std::equal(cue.begin() + static_cast<std::ptrdiff_t>((from + n) * Channels),
                      cue.begin() + static_cast<std::ptrdiff_t>((from + n + 1) * Channels),
                      out.begin() + static_cast<std::ptrdiff_t>((at + from + n) * Channels))) {
        ++n;
    }
    return n;
}

// A cue that starts at the cut over the fading end of the one before: how many of its first
// frames carry that end (the fade), and where it stops being itself (cut, or ended). The old
// cue's run may seem to go on a frame or two past the cut, where the sum happens to match it.
struct FadedRun {
    std::size_t start = 0;
    std::size_t fade = 0;
    std::size_t end = 0;
};
std::optional<FadedRun> AfterCut(const Output& out, std::size_t cut,
                                 const std::vector<std::int16_t>& cue) {
    for (std::size_t at = cut; at + 16 > cut && at > 0; --at) {
        for (std::size_t fade = 0; fade <= 4 * MaxFadeFrames; ++fade) {
            const std::size_t agree = Agreeing(out, at, cue, fade);
            if (agree >= 64 || (agree > 0 && fade + agree == cue.size() / Channels)) {
                return FadedRun{at, fade, at + fade + agree};
            }
        }
    }
    return std::nullopt;
}

// Three cues, each cut off by the next while loud: each cut is immediate, the old cue goes on
// under the new one for a few milliseconds only, the new one is itself from then on, and nowhere
// does the sound jump by more than the cues' own largest step: no click.
TEST_F(SoundCuesTest, CutOffCueFadesOutUnderTheNewOne) {
    const std::vector<std::vector<std::int16_t>> tones{SmoothTone(110, 12000, 2 * Rate),
                                                       SmoothTone(150, 11000, 2 * Rate),
                                                       SmoothTone(500, 8000, Rate / 5)};
    std::vector<std::string> names;
    int largestStep = 0;
    for (std::size_t i = 0; i < tones.size(); ++i) {
        names.push_back(ToneCue(std::string(1, static_cast<char>('a' + i)), tones[i]));
        largestStep = std::max(largestStep, LargestStep(tones[i]));
    }
    std::vector<std::size_t> framesAtCut;
    {
        SoundCues cues;
        ASSERT_TRUE(WaitForDevice(cues)) << SDL_GetError();
        cues.PlayCue(names[0]);
        ASSERT_TRUE(WaitForRun(tones[0], 4096)) << "the first cue did not start";
        for (std::size_t i = 1; i < tones.size(); ++i) {
            const std::size_t before = OutputFrames();
            // Well into the cue, where it is loud, and well before its end.
            ASSERT_TRUE(WaitForFrames(before + 4096));
            framesAtCut.push_back(OutputFrames());
            cues.PlayCue(names[i]);
        }
        ASSERT_TRUE(WaitForFrames(framesAtCut.back() + FileLagFrames +
                                  tones.back().size() / Channels + 4096));
    }
    const Output out = Captured();
    const auto first = FindRun(out, tones[0]);
    ASSERT_TRUE(first);
    EXPECT_TRUE(Silent(out, 0, first->start));
    std::size_t cut = first->End();
    std::size_t lastStart = 0;
    for (std::size_t i = 1; i < tones.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "cut " << i);
        EXPECT_LE(cut, framesAtCut[i - 1] + FileLagFrames) << "the cue went on after the cut";
        const auto next = AfterCut(out, cut, tones[i]);
        ASSERT_TRUE(next) << "the new cue did not start at the cut";
        EXPECT_GE(next->fade, MinFadeFrames) << "the old cue stopped dead";
        EXPECT_LE(next->fade, MaxFadeFrames) << "the old cue faded too slowly";
        lastStart = next->start;
        cut = next->end;
    }
    EXPECT_EQ(cut - lastStart, tones.back().size() / Channels) << "the last cue was not whole";
    EXPECT_TRUE(Silent(out, cut, out.size() / Channels)) << "something after the last cue";
    std::printf("largest step in the output %d, in the cues %d\n", LargestStep(out), largestStep);
    EXPECT_LE(LargestStep(out), largestStep) << "a click: the sound jumped at a cut";
}

// Closing the device while a loud cue plays, as closing the window does: the cue goes on to the
// close, then fades out over the few milliseconds of a cut, and silence follows; no click.
TEST_F(SoundCuesTest, ACuePlayingAtTheCloseFadesOutBeforeTheDeviceCloses) {
    const auto tone = SmoothTone(110, 12000, 2 * Rate);
    const std::string name = ToneCue("a", tone);
    std::size_t framesAtClose = 0;
    {
        SoundCues cues;
        ASSERT_TRUE(WaitForDevice(cues)) << SDL_GetError();
        cues.PlayCue(name);
        ASSERT_TRUE(WaitForRun(tone, 4096)) << "the cue did not start";
        ASSERT_TRUE(WaitForFrames(OutputFrames() + 4096));  // well into it, where it is loud
        framesAtClose = OutputFrames();
        EXPECT_TRUE(cues.Close());
    }
    const Output out = Captured();
    const auto run = FindRun(out, tone);
    ASSERT_TRUE(run);
    ASSERT_LT(run->End(), tone.size() / Channels) << "the cue ended before the close";
    EXPECT_LE(run->End(), framesAtClose + FileLagFrames) << "the cue went on after the close";
    std::size_t sounding = out.size() / Channels;
    while (sounding > run->End() && Silent(out, sounding - 1, sounding)) {
        --sounding;
    }
    EXPECT_GE(sounding - run->End(), MinFadeFrames) << "the cue stopped dead";
    EXPECT_LE(sounding - run->End(), MaxFadeFrames) << "the cue faded too slowly";
    // A fade on the cue's steepest slope is a little steeper than the cue; a cut is a cliff.
    EXPECT_LE(LargestStep(out), LargestStep(tone) * 5 / 4) << "a click at the close";
}

// The file is read at every cue: a cue whose file changed plays what the file holds now, even
// though its name is the same.
TEST_F(SoundCuesTest, ChangedFileIsHeardAtTheNextCue) {
    const auto before = Tone(440, 6000, Rate / 10);
    const auto after = Tone(1250, 9000, Rate / 10);
    const std::string name = ToneCue("a", before);
    SoundCues cues;
    ASSERT_TRUE(WaitForDevice(cues)) << SDL_GetError();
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
            ASSERT_TRUE(WaitForDevice(cues)) << SDL_GetError();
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
        EXPECT_TRUE(Silent(out, run->End() + MaxFadeFrames, out.size() / Channels));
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
    const std::string directory = ProgramDirectory().value();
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
