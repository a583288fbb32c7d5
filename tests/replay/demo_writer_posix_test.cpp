// The demo file writer on a write failure: it warns once and leaves a file of whole lines, and
// a file that takes nothing never holds up the game's thread. The faults are POSIX files: a full
// disk, a pipe nobody reads, a named pipe, a file size limit and a device.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "replay/demo.h"
#include "replay/demo_writer.h"
#include "tests/replay/demo_writer_fixture.h"

namespace vandrel::replay {
namespace {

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

// A device is never removed, though it took no line.
TEST_F(DemoWriterTest, ADeviceIsNeverRemoved) {
    { DemoWriter writer("/dev/null", DemoWriter::Existing::Replace, warn_); }
    EXPECT_TRUE(fs::exists("/dev/null"));
    EXPECT_TRUE(warnings_.empty());
}

// Cases that once held the process for good run in a child with an alarm: a hang fails the
// test instead of stopping the suite.
constexpr unsigned HangAlarmSeconds = 60;

// A named pipe without a reader is refused at once, with why; one with a reader is recorded to.
TEST_F(DemoWriterTest, ANamedPipeNeedsAReader) {
    const fs::path fifo = dir_ / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EXIT(
        {
            ::alarm(HangAlarmSeconds);
            try {
                DemoWriter writer(fifo, DemoWriter::Existing::Replace, warn_);
            } catch (const DemoError& error) {
                std::_Exit(
                    std::string(error.what()) == "it is a named pipe that nothing reads" ? 0 : 2);
            }
            std::_Exit(1);
        },
        ::testing::ExitedWithCode(0), "");
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_NE(reader, -1);
    { DemoWriter(fifo, DemoWriter::Existing::Replace, warn_).Write("tick 1\n"); }
    char got[16] = {};
    EXPECT_EQ(::read(reader, got, sizeof got), 7);
    EXPECT_STREQ(got, "tick 1\n");
    ::close(reader);
    EXPECT_TRUE(warnings_.empty());
}

// A reader that stops reading cannot keep the writer from closing: it waits out its deadline,
// says the rest is lost, and closes.
TEST_F(DemoWriterTest, ClosingNeverWaitsOnAStalledReader) {
    const fs::path fifo = dir_ / "stalled";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // never reads
    ASSERT_NE(reader, -1);
    EXPECT_EXIT(
        {
            ::alarm(HangAlarmSeconds);
            int warnings = 0;
            std::string said;
            {
                DemoWriter writer(fifo, DemoWriter::Existing::Replace, [&](const std::string& r) {
                    ++warnings;
                    said = r;
                });
                // Far more than a pipe holds.
                for (int i = 0; i < 100000; ++i) {
                    writer.Write("key 37\n");
                }
            }
            std::_Exit(warnings == 1 && said == "its reader stopped reading; the rest is lost" ? 0
                                                                                               : 1);
        },
        ::testing::ExitedWithCode(0), "");
    ::close(reader);
}

// The recording was moved away and another file took its name: a failed write cuts back the
// recording, wherever it is now, and leaves the other file alone.
TEST_F(DemoWriterTest, AFailedWriteCutsBackTheOpenFileNotItsName) {
    const fs::path path = dir_ / "moving.demo";
    const fs::path moved = dir_ / "moved.demo";
    const std::string line = "expect " + std::string(100, 'x') + "\n";
    EXPECT_EXIT(
        {
            ::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            limit.rlim_cur = limit.rlim_max = 1000;
            ::setrlimit(RLIMIT_FSIZE, &limit);
            int warnings = 0;
            {
                DemoWriter writer(path, DemoWriter::Existing::Refuse,
                                  [&](const std::string&) { ++warnings; });
                writer.Write(line);
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (Contents(path).empty() && std::chrono::steady_clock::now() < deadline) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                fs::rename(path, moved);
                std::ofstream(path) << "another file\n";
                writer.Write(line + std::string(2000, 'y'));  // past the limit: cut back
            }
            std::_Exit(warnings == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(Contents(path), "another file\n");
    EXPECT_EQ(Contents(moved), line);
}

}  // namespace
}  // namespace vandrel::replay
