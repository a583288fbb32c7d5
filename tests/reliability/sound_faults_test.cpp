// The sound cues on a broken or hostile machine: a sound server that takes the connection and
// never answers, a cue file swapped for a pipe while the game runs, files SDL decodes and the
// game refuses, memory running out in the middle of a cue.

#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "shell/audio/cue_decoder.h"
#include "shell/audio/cue_file.h"
#include "shell/audio/sound_cues.h"
#include "shell/audio/sound_format.h"
#include "tests/reliability/swapped_pipe.h"
#include "tests/shell/audio/wav_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace vandrel::testing;

// Files beside the test binary, where PlayCue looks, named per process: ctest runs several.
class BesideTheProgram {
  public:
    ~BesideTheProgram() {
        for (const fs::path& path : made_) {
            std::error_code ignored;
            fs::remove(path, ignored);
        }
    }
    // The name to play, and the file's path.
    std::string Name(const std::string& stem) const {
        return "/vandrel-faults-" + stem + "-" + std::to_string(getpid()) + ".wav";
    }
    fs::path Path(const std::string& name) {
        const fs::path path = vandrel::ProgramDirectory().value() + name;
        made_.push_back(path);
        return path;
    }
    std::string Write(const std::string& stem, const std::vector<std::uint8_t>& bytes) {
        const std::string name = Name(stem);
        WriteFile(Path(name), bytes);
        return name;
    }

  private:
    std::vector<fs::path> made_;
};

// The sound goes to a file through SDL's disk driver.
class DiskAudio : public ::testing::Test {
  protected:
    void SetUp() override {
        output_ = fs::temp_directory_path() /
                  ("vandrel-sound-faults-" + std::to_string(getpid()) + ".raw");
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", output_.c_str(), 1);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove(output_, ignored);
    }
    std::size_t OutputBytes() const {
        std::error_code error;
        const auto size = fs::file_size(output_, error);
        return error ? 0 : static_cast<std::size_t>(size);
    }
    // Whether anything but silence came out after the first `from` bytes, once `bytes` more
    // have come out.
    bool HeardAfter(std::size_t from, std::size_t bytes) const {
        if (!WaitUntil([&] { return OutputBytes() >= from + bytes; })) {
            return false;
        }
        const auto audio = ReadBytes(output_);
        return std::any_of(audio.begin() + static_cast<std::ptrdiff_t>(from), audio.end(),
                           [](std::uint8_t b) { return b != 0; });
    }

    fs::path output_;
    BesideTheProgram files_;
};

constexpr std::size_t QuarterSecond = Rate / 4 * FrameBytes;

// --- A sound server that never answers ------------------------------------------------------

// A Unix socket that accepts every connection and never reads or answers, as a hung sound
// server does. It counts the connections, and those the other side has closed.
class SilentServer {
  public:
    explicit SilentServer(fs::path path) : path_(std::move(path)) {
        fs::remove(path_);
        listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path_.native().copy(address.sun_path, sizeof address.sun_path - 1);
        if (bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener_, 16) != 0) {
            ADD_FAILURE() << "cannot listen on " << path_;
        }
        thread_ = std::thread([this] { Accept(); });
    }
    ~SilentServer() {
        stop_ = true;
        thread_.join();
        for (const int fd : connections_) {
            close(fd);
        }
        close(listener_);
        fs::remove(path_);
    }
    std::size_t Accepted() {
        const std::lock_guard lock(mutex_);
        return connections_.size();
    }
    // The peer's end of a connection closed shows at once, read or not.
    std::size_t Closed() {
        const std::lock_guard lock(mutex_);
        std::vector<pollfd> fds;
        for (const int fd : connections_) {
            fds.push_back({fd, POLLRDHUP, 0});
        }
        poll(fds.data(), fds.size(), 0);
        return static_cast<std::size_t>(std::count_if(fds.begin(), fds.end(), [](const pollfd& p) {
            return (p.revents & (POLLRDHUP | POLLHUP)) != 0;
        }));
    }

  private:
    void Accept() {
        while (!stop_) {
            pollfd listening{listener_, POLLIN, 0};
            if (poll(&listening, 1, 20) == 1) {
                const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd != -1) {
                    const std::lock_guard lock(mutex_);
                    connections_.push_back(fd);
                }
            }
        }
    }

    fs::path path_;
    int listener_ = -1;
    std::mutex mutex_;
    std::vector<int> connections_;
    std::atomic<bool> stop_ = false;
    std::thread thread_;
};

// Without a thread of its own the game waited about 30 s for the sound library to give up, with
// the connection open all that time: the first frame, every tick and the exit came after it.
TEST(HungSoundServer, NeitherCuesNorClosingWaitForIt) {
    bool pulse = false;
    for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
        pulse = pulse || std::string(SDL_GetAudioDriver(i)) == "pulseaudio";
    }
    if (!pulse) {
        GTEST_SKIP() << "this SDL has no PulseAudio driver to talk to the sound server";
    }
    const fs::path socket =
        fs::temp_directory_path() / ("vandrel-silent-" + std::to_string(getpid()));
    SilentServer server(socket);
    setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
    setenv("PULSE_SERVER", ("unix:" + socket.string()).c_str(), 1);

    vandrel::SoundCues cues;
    ASSERT_TRUE(WaitUntil([&] { return server.Accepted() > 0U; }))
        << "the sound library never connected";
    cues.PlayCue("/bang.wav");  // silent until the device is open
    EXPECT_FALSE(cues.HasDevice());
    EXPECT_FALSE(cues.Close()) << "closed while still being opened, so SDL must stay up";
    EXPECT_EQ(server.Closed(), 0U) << "the game waited until the sound library gave up";
}

// --- A file swapped for a pipe ----------------------------------------------------------------

// The cue file swapped for a pipe, over and over, while the cue is played.
TEST_F(DiskAudio, CueFileSwappedForAPipeNeverHoldsTheGame) {
    const std::string name =
        files_.Write("swapped", MakeWav(Rate, Channels, 16, Tone(440, 6000, 441)));
    vandrel::SoundCues cues;
    ASSERT_TRUE(WaitForDevice(cues)) << SDL_GetError();
    vandrel::test::SwappedForAPipe swapped(files_.Path(name));
    if (!swapped.Unsupported().empty()) {
        GTEST_SKIP() << swapped.Unsupported();
    }
    constexpr int Cues = 3000;
    for (int i = 0; i < Cues && swapped.Rescued() == 0; ++i) {
        cues.PlayCue(name);
        swapped.Read();
    }
    std::printf("%d cues over %ld swaps of the file and a pipe\n", swapped.Reads(),
                swapped.Swaps());
    EXPECT_EQ(swapped.Rescued(), 0) << "a cue waited in open() on the pipe that took its place";
}

// --- Files the game refuses ---------------------------------------------------------------------

// Files SDL decodes and the game then refuses. Decoding one takes tens of milliseconds on the
// game's thread; refused, the same bytes are not decoded again until they change.
TEST_F(DiskAudio, RefusedFileIsDecodedOnceUntilItChanges) {
    const auto tone = [](int rate, int channels) {
        return MakeWav(rate, channels, 16, Tone(300, 6000, 2000, channels, rate));
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {{"999 Hz", tone(999, 1)},
                          {"384001 Hz", tone(384001, 2)},
                          {"nine channels", tone(22050, 9)}};
    std::atomic<int> decodes = 0;
    vandrel::SoundCues cues(
        [&decodes](const std::vector<std::uint8_t>& file, const SDL_AudioSpec& device) {
            ++decodes;
            return vandrel::DecodeCue(file.data(), file.size(), device);
        });
    ASSERT_TRUE(WaitForDevice(cues)) << SDL_GetError();
    const auto good = MakeWav(Rate, Channels, 16, Tone(440, 6000, Rate / 2));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // SDL itself takes it: the refusal is the game's.
        SDL_AudioSpec spec{};
        Uint8* samples = nullptr;
        Uint32 length = 0;
        ASSERT_NE(
            SDL_LoadWAV_RW(SDL_RWFromConstMem(c.bytes.data(), static_cast<int>(c.bytes.size())), 1,
                           &spec, &samples, &length),
            nullptr)
            << SDL_GetError();
        SDL_FreeWAV(samples);
        ASSERT_TRUE(
            vandrel::DecodeCue(c.bytes.data(), c.bytes.size(), vandrel::SoundDeviceSpec()).empty());

        const std::string name = files_.Write("refused", c.bytes);
        decodes = 0;
        for (int i = 0; i < 10; ++i) {
            cues.PlayCue(name);
        }
        cues.Settle();
        EXPECT_EQ(decodes, 1) << "decodes for ten cues of the same refused file";
        // Changed, the file is decoded again, plays, and is then not decoded again either.
        files_.Write("refused", good);
        const std::size_t before = OutputBytes();
        for (int i = 0; i < 3; ++i) {
            cues.PlayCue(name);
        }
        cues.Settle();
        EXPECT_EQ(decodes, 2);
        EXPECT_TRUE(HeardAfter(before, 2 * QuarterSecond)) << "the good file was not heard";
    }
}

// Decoding a new cue file takes as long as the file is large: a 2 MB one held a tick for 80 ms.
// It is decoded off the game's thread, which goes on at once, and the cue plays once decoded.
TEST_F(DiskAudio, DecodingANewFileNeverHoldsTheGame) {
    std::mutex mutex;
    std::condition_variable wake;
    bool released = false;
    std::atomic<bool> releasedFirst = false;
    vandrel::SoundCues cues(
        [&](const std::vector<std::uint8_t>& file, const SDL_AudioSpec& device) {
            // A decode as slow as can be: until the test lets it go, or for half a minute.
            std::unique_lock lock(mutex);
            releasedFirst = wake.wait_for(lock, 30s, [&] { return released; });
            return vandrel::DecodeCue(file.data(), file.size(), device);
        });
    ASSERT_TRUE(WaitForDevice(cues)) << SDL_GetError();
    const std::string name =
        files_.Write("slow", MakeWav(Rate, Channels, 16, Tone(440, 6000, Rate / 2)));
    const std::size_t before = OutputBytes();
    cues.PlayCue(name);  // returns while the decode waits
    {
        const std::lock_guard lock(mutex);
        released = true;
    }
    wake.notify_all();
    EXPECT_TRUE(HeardAfter(before, 2 * QuarterSecond)) << "the cue was not heard once decoded";
    cues.Settle();
    EXPECT_TRUE(releasedFirst) << "the cue waited for its decoding";
}

// --- Out of memory --------------------------------------------------------------------------

// Whatever runs out of memory in a cue, the cue is silent, stops the one before, and the next
// cue plays: memory may be back by then, so nothing of the failed one is remembered.
TEST_F(DiskAudio, CueWithoutMemoryIsSilenceAndTheNextOnePlays) {
    std::atomic<bool> starve = false;
    vandrel::SoundCues cues(
        [&starve](const std::vector<std::uint8_t>& file, const SDL_AudioSpec& device) {
            if (starve) {
                throw std::bad_alloc();
            }
            return vandrel::DecodeCue(file.data(), file.size(), device);
        });
    ASSERT_TRUE(WaitForDevice(cues)) << SDL_GetError();
    const std::string longCue =
        files_.Write("long", MakeWav(Rate, Channels, 16, Tone(330, 7000, 3 * Rate)));
    const std::string name =
        files_.Write("starved", MakeWav(Rate, Channels, 16, Tone(440, 6000, Rate / 2)));
    cues.PlayCue(longCue);
    ASSERT_TRUE(HeardAfter(0, QuarterSecond));
    starve = true;
    EXPECT_NO_THROW(cues.PlayCue(name));
    cues.Settle();
    // Cut off: from a quarter of a second on, three seconds of tone would still be playing.
    const std::size_t cut = OutputBytes() + QuarterSecond;
    EXPECT_FALSE(HeardAfter(cut, 2 * QuarterSecond)) << "the cue before was not cut off";
    starve = false;
    const std::size_t before = OutputBytes();
    cues.PlayCue(name);
    EXPECT_TRUE(HeardAfter(before, 2 * QuarterSecond)) << "the same cue stayed silent";
}

#if defined(__SANITIZE_ADDRESS__)
#define VANDREL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANDREL_ASAN 1
#endif
#endif

// The real thing: a process whose address space is all but full (as under `ulimit -v`) plays
// a 2 MiB cue. Run in a child of its own, started afresh, so nothing else is in its heap.
TEST_F(DiskAudio, CueUnderAMemoryLimitIsSilenceAndTheGameGoesOn) {
#ifdef VANDREL_ASAN
    GTEST_SKIP() << "AddressSanitizer reserves the address space itself and ends the process "
                    "when it runs out, instead of letting the allocation fail";
#endif
    // Eight-bit mono at 8 kHz: 2 MiB of file, five seconds at the device's rate, a few MiB to
    // read, decode and convert.
    constexpr std::size_t HeaderBytes = 44;
    const std::string big = files_.Write(
        "big",
        MakeWav(8000, 1, 8, Tone(200, 9000, vandrel::MaxCueFileBytes - HeaderBytes, 1, 8000)));
    const std::string small =
        files_.Write("small", MakeWav(Rate, Channels, 16, Tone(440, 6000, 4410)));
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr int LimitDoesNotBite = 4;
    int status = -1;
    EXPECT_EXIT(
        {
            vandrel::SoundCues cues;
            if (!WaitForDevice(cues)) {
                std::exit(2);
            }
            rlimit limit{};
            getrlimit(RLIMIT_AS, &limit);
            const rlimit old = limit;
            long pages = 0;
            if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
                if (std::fscanf(statm, "%ld", &pages) != 1) {
                    pages = 0;
                }
                std::fclose(statm);
            }
            limit.rlim_cur =
                static_cast<rlim_t>(pages) * static_cast<rlim_t>(getpagesize()) + (512U << 10U);
            setrlimit(RLIMIT_AS, &limit);
            if (void* room = std::malloc(vandrel::MaxCueFileBytes)) {
                std::free(room);
                std::exit(LimitDoesNotBite);
            }
            cues.PlayCue(big);  // must not throw
            setrlimit(RLIMIT_AS, &old);
            cues.PlayCue(small);
            std::exit(cues.HasDevice() ? 0 : 3);
        },
        [&status](int exited) {
            status = exited;
            return WIFEXITED(exited) &&
                   (WEXITSTATUS(exited) == 0 || WEXITSTATUS(exited) == LimitDoesNotBite);
        },
        "");
    if (WIFEXITED(status) && WEXITSTATUS(status) == LimitDoesNotBite) {
        GTEST_SKIP() << "a cue's worth of memory could still be had under the limit here";
    }
}

}  // namespace
