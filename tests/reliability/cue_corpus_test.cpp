// Broken sound files beside the program: each one, played as a cue, gives silence, cuts off the
// cue before it, and leaves the next good cue playing. The sound goes to a file through SDL's
// disk driver, so the test reads exactly what a sound card would have been given.

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "shell/audio/cue_decoder.h"
#include "shell/audio/cue_file.h"
#include "shell/audio/sound_cues.h"
#include "shell/audio/sound_format.h"
#include "tests/shell/audio/wav_fixture.h"

namespace {

namespace fs = std::filesystem;
using vandrel::testing::WaitUntil;
using namespace std::chrono_literals;

constexpr std::size_t BytesPerSecond =
    vandrel::SoundRate * vandrel::SoundChannels * vandrel::SoundSampleBytes;
// Sound already handed to the device when a cue is cut off, plus what the disk driver's stdio
// buffer holds back, may still follow the cut.
constexpr std::size_t CutMargin = 16384;

fs::path Beside(const std::string& name) {
    return fs::path(vandrel::ProgramDirectory().value() + name);
}

std::vector<std::uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Silent(const std::vector<std::uint8_t>& bytes, std::size_t from) {
    return std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(std::min(from, bytes.size())),
                       bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// Things that cannot be committed, made beside the program when a test needs them. Each is made
// idempotently: the cases run as parallel processes.
void MakeDirectory(const fs::path& path) {
    fs::create_directories(path);
}
void MakePipe(const fs::path& path) {
    if (mkfifo(path.c_str(), 0644) != 0 && errno != EEXIST) {
        FAIL() << "cannot make the pipe " << path;
    }
}
void MakeUnreadable(const fs::path& path) {
    if (!fs::exists(path)) {
        fs::copy_file(Beside("/bang.wav"), path);
        fs::permissions(path, fs::perms::none);
    }
}

struct BrokenCue {
    const char* name;  // as the game passes it, beginning with the separator
    void (*make)(const fs::path&) = nullptr;
    bool unreadableByUs = false;  // root reads everything, so the case means nothing for root
};

void PrintTo(const BrokenCue& cue, std::ostream* os) {
    *os << cue.name;
}

// Every committed file of cues/ (make_corpus.py says what each one is), and the cases made here.
const BrokenCue BrokenCues[] = {
    {"/cues/empty.wav"},
    {"/cues/truncated-header.wav"},
    {"/cues/truncated-data.wav"},
    {"/cues/data-larger-than-file.wav"},
    {"/cues/zero-channels.wav"},
    {"/cues/huge-rate.wav"},
    {"/cues/zero-rate.wav"},
    {"/cues/odd-bit-depth.wav"},
    {"/cues/zero-bit-depth.wav"},
    {"/cues/mp3-in-wav.wav"},
    {"/cues/adpcm-bad-block.wav"},
    {"/cues/no-data-chunk.wav"},
    {"/cues/data-before-fmt.wav"},
    {"/cues/not-a-wav.wav"},
    {"/cues/text.wav"},
    // Found by the fuzzer: a data chunk declaring 3 GB, which SDL would allocate before reading.
    {"/cues/fuzz-data-length-beyond-file.wav"},
    {"/no-such-file.wav"},
    {"/hitwall.wav", MakeDirectory},
    // Opening a pipe waits for a writer: the game would stall at its first wall hit.
    {"/pipe.wav", MakePipe},
    {"/unreadable.wav", MakeUnreadable, true},
};

class DiskAudio : public ::testing::Test {
  protected:
    void SetUp() override {
        output_ = fs::temp_directory_path() /
                  ("vandrel-reliability-" + std::to_string(getpid()) + ".raw");
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", output_.c_str(), 1);
        cues_ = std::make_unique<vandrel::SoundCues>();
        ASSERT_TRUE(vandrel::testing::WaitForDevice(*cues_)) << SDL_GetError();
    }
    void TearDown() override {
        cues_.reset();
        fs::remove(output_);
    }
    std::vector<std::uint8_t> Audio() const { return ReadAll(output_); }

    // Plays a good cue and returns once it is heard, at the byte where the output then ended.
    std::size_t HearGoodCue(std::size_t from) {
        cues_->PlayCue("/bang.wav");
        std::size_t end = 0;
        const bool heard = WaitUntil([&] {
            const auto audio = Audio();
            end = audio.size();
            return !Silent(audio, from);
        });
        EXPECT_TRUE(heard) << "the good cue was never heard";
        return end;
    }

    fs::path output_;
    std::unique_ptr<vandrel::SoundCues> cues_;
};

class BrokenCueTest : public DiskAudio, public ::testing::WithParamInterface<BrokenCue> {};

TEST_P(BrokenCueTest, GivesSilenceAndTheGameGoesOn) {
    const BrokenCue& cue = GetParam();
    if (cue.unreadableByUs && geteuid() == 0) {
        GTEST_SKIP() << "root can read a file without read permission";
    }
    if (cue.make != nullptr) {
        ASSERT_NO_FATAL_FAILURE(cue.make(Beside(cue.name)));
    }
    const std::size_t cut = HearGoodCue(0);

    cues_->PlayCue(cue.name);
    // Longer than the good cue lasts, so a cue not cut off would show.
    const std::size_t quietEnd = cut + CutMargin + BytesPerSecond;
    ASSERT_TRUE(WaitUntil([&] { return Audio().size() >= quietEnd; }));
    const auto audio = Audio();
    EXPECT_TRUE(Silent(audio, cut + CutMargin)) << cue.name << " was heard";

    HearGoodCue(audio.size());
}

INSTANTIATE_TEST_SUITE_P(Corpus, BrokenCueTest, ::testing::ValuesIn(BrokenCues),
                         [](const auto& info) {
                             std::string name = fs::path(info.param.name).stem().string();
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST(CueCorpus, NoCommittedFileDecodes) {
    std::size_t tried = 0;
    for (const auto& entry : fs::directory_iterator(Beside("/cues"))) {
        const auto bytes = ReadAll(entry.path());
        EXPECT_TRUE(
            vandrel::DecodeCue(bytes.data(), bytes.size(), vandrel::SoundDeviceSpec()).empty())
            << entry.path().filename();
        ++tried;
    }
    EXPECT_GE(tried, 15U);
}

TEST(CueCorpus, EveryCommittedFileIsPlayedAsACue) {
    std::set<std::string> played;
    for (const BrokenCue& cue : BrokenCues) {
        played.insert(cue.name);
    }
    for (const auto& entry : fs::directory_iterator(Beside("/cues"))) {
        const std::string name = "/cues/" + entry.path().filename().string();
        EXPECT_EQ(played.count(name), 1U) << name << " has no row in BrokenCues";
    }
}

// The other side of the corpus: valid files in the formats SDL decodes, the game's own among them
// (copied into playable/ by the build), do sound, so silence above is the loader refusing a file
// and not a loader refusing everything.
TEST(CueCorpus, PlayableFilesDecode) {
    std::vector<fs::path> files{Beside("/bang.wav")};
    for (const auto& entry : fs::directory_iterator(Beside("/playable"))) {
        files.push_back(entry.path());
    }
    for (const auto& path : files) {
        const auto bytes = ReadAll(path);
        const auto samples =
            vandrel::DecodeCue(bytes.data(), bytes.size(), vandrel::SoundDeviceSpec());
        EXPECT_FALSE(samples.empty()) << path.filename();
        EXPECT_EQ(samples.size() % 4, 0U) << path.filename();
    }
}

}  // namespace
