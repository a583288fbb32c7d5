// The start-up on a machine that leaves something out: closed standard descriptors, or no /proc,
// so that the program cannot find its own directory.

#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include "shell/app/standard_streams.h"
#include "shell/audio/cue_file.h"
#include "shell/audio/sound_cues.h"
#include "shell/config/options.h"
#include "shell/input/gamepads.h"
#include "tests/reliability/swapped_pipe.h"

namespace {

// A closed descriptor 2 was taken by the display connection, so the sound library's error lines
// went into it and the game hung at its exit. Each case runs in a child process of its own.
TEST(StandardStreams, ClosedOnesAreOpenedOnDevNullAndOpenOnesKept) {
    struct stat null {};
    ASSERT_EQ(stat("/dev/null", &null), 0);
    const std::set<int> cases[] = {{2}, {0, 1, 2}, {0}, {1, 2}, {}};
    for (const std::set<int>& closed : cases) {
        std::string what = "closed:";
        for (const int fd : closed) {
            what += " " + std::to_string(fd);
        }
        SCOPED_TRACE(what);
        EXPECT_EXIT(
            {
                struct stat before[3]{};
                for (int fd = 0; fd <= 2; ++fd) {
                    if (closed.count(fd) == 0 && fstat(fd, &before[fd]) != 0) {
                        std::_Exit(10 + fd);  // the test itself needs it open
                    }
                }
                for (const int fd : closed) {
                    close(fd);
                }
                if (!vandrel::OpenStandardStreams()) {
                    std::_Exit(2);
                }
                for (int fd = 0; fd <= 2; ++fd) {
                    struct stat now {};
                    if (fstat(fd, &now) != 0) {
                        std::_Exit(20 + fd);  // still closed
                    }
                    const struct stat& expected = closed.count(fd) != 0 ? null : before[fd];
                    if (now.st_dev != expected.st_dev || now.st_ino != expected.st_ino) {
                        std::_Exit(30 + fd);  // not /dev/null, or not what was open before
                    }
                    const int mode = fcntl(fd, F_GETFL) & O_ACCMODE;
                    if (closed.count(fd) != 0 && mode != (fd == 0 ? O_RDONLY : O_WRONLY)) {
                        std::_Exit(40 + fd);  // standard input is read, the others written
                    }
                }
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

// Run by the test reliability.without_proc in a mount namespace of its own with an empty /proc,
// where SDL cannot find the program's directory. The game then plays nothing, says so once, and
// looks for no file anywhere else: once it looked in the root directory.
TEST(WithoutProc, NoCuesAndOneMessage) {
    if (std::filesystem::exists("/proc/self")) {
        GTEST_SKIP() << "needs a run without /proc, which the test reliability.without_proc gives";
    }
    EXPECT_FALSE(vandrel::ProgramDirectory());
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // Left behind by something earlier, as SDL's gamepad start-up leaves one about udev.
    SDL_SetError("a stale error about something else");
    ::testing::internal::CaptureStderr();
    {
        vandrel::SoundCues cues;
        for (int i = 0; i < 3; ++i) {
            cues.PlayCue("/hitwall.wav");
            cues.PlayCue("/bang.wav");
        }
        EXPECT_FALSE(cues.HasDevice());
        EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0U) << "a sound device was opened for nothing";
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("vandrel: no sound: cannot find the program's own directory"), 0U) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(said.find("stale"), std::string::npos) << said;
}

// The settings file and the pad mapping file are read at every start; swapped for a pipe over
// and over, neither may ever hold the start-up in open() or read().
class SwappedAtStartUp : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("vandrel-swapped-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Runs start up to Starts times with file swapped for a pipe; fails where one start waited.
    template <typename Start>
    void Survives(const std::filesystem::path& file, Start start) {
        vandrel::test::SwappedForAPipe swapped(file);
        if (!swapped.Unsupported().empty()) {
            GTEST_SKIP() << swapped.Unsupported();
        }
        // At least this many starts, and as many swaps; at most a hundred times as many starts.
        constexpr int Starts = 300;
        ::testing::internal::CaptureStderr();  // each read of the pipe says so
        for (int i = 0;
             (i < Starts || swapped.Swaps() < Starts) && i < 100 * Starts && swapped.Rescued() == 0;
             ++i) {
            start();
            swapped.Read();
        }
        ::testing::internal::GetCapturedStderr();
        std::printf("%d starts over %ld swaps of the file and a pipe\n", swapped.Reads(),
                    swapped.Swaps());
        EXPECT_EQ(swapped.Rescued(), 0) << "a start waited in open() on the pipe in its place";
    }

    std::filesystem::path dir_;
};

TEST_F(SwappedAtStartUp, TheSettingsFile) {
    const std::filesystem::path settings = dir_ / "vandrel.ini";
    std::ofstream(settings) << "[window]\nscale = 2\n";
    const std::string config = settings.string();
    Survives(settings, [&config] {
        const char* const argv[] = {"vandrel", "--config", config.c_str(), nullptr};
        vandrel::ReadOptions(3, argv, [](const char*) { return nullptr; });
    });
}

TEST_F(SwappedAtStartUp, ThePadMappingFile) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    const std::filesystem::path mappings = dir_ / "gamecontrollerdb.txt";
    std::ofstream(mappings) << "03000000de1100003412000000000000,Garage pad,a:b1,platform:"
                            << SDL_GetPlatform() << ",\n";
    vandrel::GamepadOptions settings;
    settings.mappings = mappings.string();
    Survives(mappings, [&settings] {
        vandrel::Gamepads pads(settings, [](vandrel::Seat, std::optional<vandrel::Direction>,
                                            vandrel::Gamepads::Time) {});
    });
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

}  // namespace
