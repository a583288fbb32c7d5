// The demo file writer: it never overwrites by accident, keeps what it is given, and on a write
// failure warns once and leaves a file of whole lines.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "replay/demo.h"
#include "replay/demo_player.h"
#include "replay/demo_recorder.h"
#include "replay/demo_writer.h"

namespace vandrel::replay {
namespace {

namespace fs = std::filesystem;

class DemoWriterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("vandrel-writer-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    static std::string Contents(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path dir_;
    std::vector<std::string> warnings_;
    DemoWriter::Warn warn_ = [this](const std::string& reason) { warnings_.push_back(reason); };
};

TEST_F(DemoWriterTest, KeepsEverythingAndFlushesWhileRunning) {
    const fs::path path = dir_ / "game.demo";
    {
        DemoWriter writer(path, DemoWriter::Existing::Refuse, warn_);
        writer.Write("# vandrel demo 1\n");
        // Within a few flush periods the line is in the file, with the writer still open.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (Contents(path).empty() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(Contents(path), "# vandrel demo 1\n");
        for (int i = 0; i < 10000; ++i) {
            writer.Write("tick 1\n");
        }
    }
    std::string expected = "# vandrel demo 1\n";
    for (int i = 0; i < 10000; ++i) {
        expected += "tick 1\n";
    }
    EXPECT_EQ(Contents(path), expected);
    EXPECT_TRUE(warnings_.empty());
}

TEST_F(DemoWriterTest, RefusesAnExistingFileUnlessToldToReplaceIt) {
    const fs::path path = dir_ / "old.demo";
    std::ofstream(path) << "keep me\n";
    try {
        DemoWriter writer(path, DemoWriter::Existing::Refuse, warn_);
        FAIL() << "an existing file was opened";
    } catch (const DemoError& error) {
        EXPECT_STREQ(error.what(), "it exists already");
    }
    EXPECT_EQ(Contents(path), "keep me\n");
    { DemoWriter writer(path, DemoWriter::Existing::Replace, warn_); }
    EXPECT_EQ(Contents(path), "");
    try {
        DemoWriter writer(dir_ / "no-such-dir" / "x.demo", DemoWriter::Existing::Refuse, warn_);
        FAIL() << "a file in a missing directory was opened";
    } catch (const DemoError& error) {
        EXPECT_STREQ(error.what(), "cannot create it: No such file or directory");
    }
}

TEST_F(DemoWriterTest, AFullDiskWarnsOnceAndTakesNothingMore) {
    DemoWriter writer("/dev/full", DemoWriter::Existing::Replace, warn_);
    writer.Write("tick 1\n");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!writer.Failed() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(writer.Failed());
    for (int i = 0; i < 1000; ++i) {
        writer.Write("tick 1\n");
    }
    EXPECT_EQ(warnings_, std::vector<std::string>{"No space left on device"});
}

// The file is a pipe nobody reads, full: the writer's thread waits in write, the game's never.
TEST_F(DemoWriterTest, WritesReturnWhileTheFileIsStuck) {
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    ::fcntl(pipe_ends[1], F_SETFL, O_NONBLOCK);
    std::size_t filled = 0;
    const char block[4096] = {};
    for (ssize_t n = 0; (n = ::write(pipe_ends[1], block, sizeof block)) > 0;) {
        filled += static_cast<std::size_t>(n);
    }
    std::size_t read_back = 0;
    std::thread reader;
    {
        DemoWriter writer("/dev/fd/" + std::to_string(pipe_ends[1]), DemoWriter::Existing::Replace,
                          warn_);
        ::close(pipe_ends[1]);
        // Far more than the pipe holds, over several flush periods: each call returns at once.
        for (int i = 0; i < 200000; ++i) {
            writer.Write("key 37\n");
            if (i % 50000 == 0) {
                std::this_thread::sleep_for(DemoFlushPeriod);
            }
        }
        reader = std::thread([&] {
            char buffer[65536];
            for (ssize_t n = 0; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) {
                read_back += static_cast<std::size_t>(n);
            }
        });
    }
    reader.join();
    ::close(pipe_ends[0]);
    EXPECT_EQ(read_back, filled + 200000 * 7);
    EXPECT_TRUE(warnings_.empty());
}

// A write cut short by a file size limit: the file goes back to its last whole line.
TEST_F(DemoWriterTest, AWriteCutShortLeavesWholeLines) {
    const fs::path path = dir_ / "cut.demo";
    const std::string chunk = "tick 25\nexpect " + std::string(300, 'x') + "\n";
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4000, 4000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        int warnings = 0;
        {
            DemoWriter writer(path, DemoWriter::Existing::Refuse,
                              [&](const std::string&) { ++warnings; });
            for (int i = 0; i < 40; ++i) {
                writer.Write(chunk);
                std::this_thread::sleep_for(std::chrono::milliseconds(60));
            }
        }
        ::_exit(warnings == 1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "not exactly one warning";
    const std::string written = Contents(path);
    EXPECT_GT(written.size(), 0U);
    EXPECT_LE(written.size(), 4000U);
    EXPECT_EQ(written.size() % chunk.size(), 0U) << "the file ends in part of a line";
}

}  // namespace
}  // namespace vandrel::replay
