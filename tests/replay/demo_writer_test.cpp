// The demo file writer: it never overwrites by accident, keeps what it is given and leaves no
// empty file behind. Its
// warnings on a failed write are in demo_writer_posix_test.cpp, made with POSIX files.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "replay/demo.h"
#include "replay/demo_player.h"
#include "replay/demo_recorder.h"
#include "replay/demo_writer.h"
#include "tests/replay/demo_writer_fixture.h"

namespace vandrel::replay {
namespace {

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
    std::ofstream(path, std::ios::binary) << "keep me\n";
    try {
        DemoWriter writer(path, DemoWriter::Existing::Refuse, warn_);
        FAIL() << "an existing file was opened";
    } catch (const DemoError& error) {
        EXPECT_STREQ(error.what(), "it exists already");
    }
    EXPECT_EQ(Contents(path), "keep me\n");
    {
        DemoWriter writer(path, DemoWriter::Existing::Replace, warn_);
        writer.Write("tick 1\n");
    }
    EXPECT_EQ(Contents(path), "tick 1\n");
    try {
        DemoWriter writer(dir_ / "no-such-dir" / "x.demo", DemoWriter::Existing::Refuse, warn_);
        FAIL() << "a file in a missing directory was opened";
    } catch (const DemoError& error) {
        EXPECT_STREQ(error.what(), "cannot create it: No such file or directory");
    }
}

// A file that never got its first line (a start-up that failed) is removed, so that the next
// recording under its name is not refused.
TEST_F(DemoWriterTest, AFileThatNeverGotALineIsRemoved) {
    const fs::path path = dir_ / "unused.demo";
    { DemoWriter writer(path, DemoWriter::Existing::Refuse, warn_); }
    EXPECT_FALSE(fs::exists(path));
    std::ofstream(path, std::ios::binary) << "old\n";
    { DemoWriter writer(path, DemoWriter::Existing::Replace, warn_); }
    EXPECT_FALSE(fs::exists(path)) << "a replaced file left empty";
    EXPECT_TRUE(warnings_.empty());
}

}  // namespace
}  // namespace vandrel::replay
