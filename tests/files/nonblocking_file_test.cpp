/*
 * Opens NonBlockingFile on regular files and named pipes in a scratch directory and checks what it
 * reports: the errno of a failed opening, the bytes a write took, whether a wait found room. What
 * reached the disk is read through a second stream or the file size, not asked of the object. The
 * tests run on one thread, so a call that blocked on a pipe would hang them.
 */
#include "files/nonblocking_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "tests/files/scratch_dir.h"

namespace vandrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Existing = NonBlockingFile::Existing;

using NonBlockingFileTest = ScratchDir;

// Turns the constructor's exception into its errno value, with 0 for an opening that worked. The
// object is gone before the return, so what is left at the path is the work of opening alone.
int ErrorOpening(const fs::path& path, Existing existing) {
    try {
        NonBlockingFile file(path, existing);
    } catch (const std::system_error& error) {
        return error.code().value();
    }
    return 0;
}

// A path that cannot be opened also gives an empty string.
std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(NonBlockingFileTest, ARegularFileTakesEveryWriteAtOnce) {
    const fs::path path = dir_ / "game.demo";
    {
        NonBlockingFile file(path, Existing::Refuse);
        const std::string big(1 << 20, 'x');
        EXPECT_EQ(file.Write("line\n"), 5U);
        EXPECT_EQ(file.Write(big), big.size());
        EXPECT_TRUE(file.WaitForRoom(0ms));
    }
    EXPECT_EQ(fs::file_size(path), 5U + (1U << 20U));
}

TEST_F(NonBlockingFileTest, AFileThereIsRefusedOrEmptied) {
    const std::string path = Write("game.demo", "old lines\n");
    EXPECT_EQ(ErrorOpening(path, Existing::Refuse), EEXIST);
    EXPECT_EQ(Contents(path), "old lines\n");
    // Opening alone empties the file, as nothing is written here. The refusal has to be tried
    // first, while there are old lines to keep.
    EXPECT_EQ(ErrorOpening(path, Existing::Replace), 0);
    EXPECT_EQ(Contents(path), "");
    EXPECT_EQ(ErrorOpening(dir_ / "missing" / "game.demo", Existing::Replace), ENOENT);
}

TEST_F(NonBlockingFileTest, ANamedPipeWithoutAReaderIsRefusedAtOnce) {
    const fs::path fifo = dir_ / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(ErrorOpening(fifo, Existing::Replace), ENXIO);
}

// A reader that stops reading: a write takes what fits and returns, and the wait for room ends
// at its deadline; once the reader reads again, there is room.
TEST_F(NonBlockingFileTest, AFullPipeHoldsNoWriteAndWaitsOnlyUntilTheDeadline) {
    const fs::path fifo = dir_ / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The reader comes first, or opening the pipe to write would fail with ENXIO. It is
    // non-blocking because a blocking open to read would wait for a writer.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_NE(reader, -1);
    NonBlockingFile file(fifo, Existing::Replace);
    const std::string more(1 << 20, 'x');  // more than any pipe holds
    const std::size_t taken = file.Write(more);
    EXPECT_GT(taken, 0U);
    EXPECT_LT(taken, more.size());
    EXPECT_EQ(file.Write("line\n"), 0U);

    constexpr auto Deadline = 200ms;
    const auto begun = std::chrono::steady_clock::now();
    EXPECT_FALSE(file.WaitForRoom(Deadline));
    const auto waited = std::chrono::steady_clock::now() - begun;
    EXPECT_GE(waited, Deadline - 1ms);
    // Far above what load adds, far below a wait that does not end.
    EXPECT_LT(waited, Deadline + 20s);

    std::string drained(taken, '\0');
    std::size_t read_back = 0;
    // One read may give less than was asked for. The bytes taken are already in the pipe, so these
    // non-blocking reads do not run dry before the count is reached.
    while (read_back < taken) {
        const ssize_t n = read(reader, drained.data() + read_back, taken - read_back);
        ASSERT_GT(n, 0) << std::strerror(errno);
        read_back += static_cast<std::size_t>(n);
    }
    EXPECT_TRUE(file.WaitForRoom(60s));
    EXPECT_EQ(file.Write("line\n"), 5U);
    EXPECT_FALSE(file.CutTo(0)) << "a pipe cannot take back what it was given";
    close(reader);
}

TEST_F(NonBlockingFileTest, TakingBackAndRemovingGoByTheOpenFile) {
    const fs::path path = dir_ / "game.demo";
    NonBlockingFile file(path, Existing::Refuse);
    file.Write("kept\ncut\n");
    EXPECT_TRUE(file.CutTo(5));
    EXPECT_EQ(Contents(path), "kept\n");

    // Once the name is another file's, neither the cut nor the removal touches that one.
    const fs::path moved = dir_ / "moved.demo";
    // A rename leaves the open file as it is: from here the object holds moved.demo, while
    // game.demo becomes a new file.
    fs::rename(path, moved);
    Write("game.demo", "another file\n");
    file.RemoveIfStillNamed(path);
    EXPECT_EQ(Contents(path), "another file\n");
    EXPECT_TRUE(file.CutTo(0));
    EXPECT_EQ(Contents(path), "another file\n");
    EXPECT_EQ(Contents(moved), "");

    file.RemoveIfStillNamed(moved);
    EXPECT_FALSE(fs::exists(moved));
}

}  // namespace
}  // namespace vandrel
